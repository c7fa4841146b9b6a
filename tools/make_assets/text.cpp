/*
 * Turns lines of text into coverage masks with FreeType and paints such masks onto a canvas.
 * Typeface holds the library and face open for its lifetime; render_line measures the text first
 * and then draws it glyph by glyph into a mask of that size. paint_mask and glow_mask work on
 * finished masks and need no font.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr float kFullCoverage = 255.0f;

// FreeType counts in 64ths of a pixel. Adding 63 rounds up: 64 gives 1 and 65 gives 2.
int ceil_26_6(long v) { return static_cast<int>((v + 63) >> 6); }

void check(FT_Error error, const char* what)
{
    if (error)
        throw std::runtime_error(std::string("FreeType: ") + what);
}

} // namespace

Typeface::Typeface(const std::string& path)
{
    check(FT_Init_FreeType(&library_), "init");
    check(FT_New_Face(library_, path.c_str(), 0, &face_), ("cannot open " + path).c_str());
}

// The face belongs to the library, so it is released first.
Typeface::~Typeface()
{
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
}

Mask Typeface::render_line(const std::string& text, int pixel_size) const
{
    check(FT_Set_Pixel_Sizes(face_, 0, pixel_size), "size");
    const FT_Size_Metrics& metrics = face_->size->metrics;
    const int ascent = ceil_26_6(metrics.ascender);
    // The descender is negative below the baseline, so it is negated before rounding up.
    const int height = ascent + ceil_26_6(-metrics.descender);

    long width = 0;
    // Unsigned, so that bytes above 127 do not become negative character codes.
    for (unsigned char ch : text) {
        check(FT_Load_Char(face_, ch, FT_LOAD_DEFAULT), "load");
        width += face_->glyph->advance.x;
    }
    Mask mask(ceil_26_6(width) + 2, height);

    long pen = 0;
    for (unsigned char ch : text) {
        check(FT_Load_Char(face_, ch, FT_LOAD_RENDER), "render");
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // The pen keeps its fraction between glyphs and is cut to whole pixels only for placing.
        const int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
        const int top = ascent - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = left + static_cast<int>(col);
                const int y = top + static_cast<int>(row);
                // A glyph may reach left of its origin or past its advance, so pixels outside the
                // mask are dropped.
                if (x < 0 || y < 0 || x >= mask.width || y >= mask.height)
                    continue;
                // Rows are pitch bytes apart, which may be more than the glyph's width.
                const float v = bm.buffer[row * bm.pitch + col] / kFullCoverage;
                // Where glyphs overlap, the stronger coverage wins; a sum could pass 1.
                mask.ref(x, y) = std::max(mask.ref(x, y), v);
            }
        }
        pen += slot->advance.x;
    }
    return mask;
}

void paint_mask(Canvas& canvas, const Mask& mask, int x, int y, Color top, Color bottom, float alpha)
{
    for (int my = 0; my < mask.height; ++my) {
        // Dividing by height - 1 needs a mask at least two rows high.
        const Color c = mix(top, bottom, static_cast<float>(my) / static_cast<float>(mask.height - 1));
        for (int mx = 0; mx < mask.width; ++mx) {
            const float v = mask.at(mx, my);
            if (v > 0.0f)
                canvas.blend(x + mx, y + my, c, v * alpha);
        }
    }
}

void glow_mask(Canvas& canvas, const Mask& mask, int x, int y, int radius, Color c, float amount)
{
    const Mask soft = blurred(mask, radius);
    // Centres the blurred mask on the original when the blur has made it larger.
    const int offset = (soft.width - mask.width) / 2;
    for (int my = 0; my < soft.height; ++my)
        for (int mx = 0; mx < soft.width; ++mx)
            canvas.add(x + mx - offset, y + my - offset, c, soft.at(mx, my) * amount);
}
