/*
 * Turns the printable ASCII range of a TrueType face into a datafile font. Glyphs are rendered as
 * one-bit images, laid out in an 8-bit grid picture with border lines between the cells, and that
 * picture is saved beside the datafile for the external dat tool to import. The temporary grid
 * must exist before the tool runs and is removed after it succeeds. A failure at any of the
 * checked steps is thrown as a runtime_error.
 */
#include "font_datafile.h"

#include "text.h"

#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
constexpr int kGlyphsPerRow = 16;

// The grid importer treats index 255 as the border between cells, 0 as
// background and any single other index as ink; two inks only keeps the font
// monochrome, so textout's colour argument still applies.
constexpr int kBackgroundIndex = 0;
constexpr int kInkIndex = 1;
constexpr int kBorderIndex = 255;

struct Glyph {
    int width = 0;
    int left = 0;
    int top = 0;
    int rows = 0;
    int columns = 0;
    std::vector<bool> ink;
};

// FreeType gives these metrics in 64ths of a pixel; adding 32 rounds to the nearest. 95 becomes 1
// and 96 becomes 2.
int round_26_6(long v) { return static_cast<int>((v + 32) >> 6); }

bool mono_bit(const FT_Bitmap& bm, unsigned row, unsigned col)
{
    // Pixels are packed eight to a byte with the leftmost in the highest bit, so column 10 is bit
    // 5 of the row's second byte. Rows are stepped by pitch because they may be padded.
    return (bm.buffer[row * bm.pitch + col / 8] >> (7 - col % 8)) & 1;
}

Glyph load_glyph(FT_Face face, int ch)
{
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        throw std::runtime_error("FreeType: cannot render a menu glyph");
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph g;
    // A glyph that would start left of its origin is moved right to 0, as negative offsets would
    // draw over the border or the neighbouring cell.
    g.left = std::max(slot->bitmap_left, 0);
    g.top = slot->bitmap_top;
    g.rows = static_cast<int>(bm.rows);
    g.columns = static_cast<int>(bm.width);
    // The cell is widened when the ink reaches past the advance, so no column is drawn outside it.
    g.width = std::max(round_26_6(slot->advance.x), g.left + g.columns);
    // The face's glyph slot is reused by the next load, so the bits are copied out here, row by
    // row.
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c)
            g.ink.push_back(mono_bit(bm, r, c));
    return g;
}

void draw_glyph(BITMAP* grid, const Glyph& g, int x, int y, int ascent, int height)
{
    rectfill(grid, x, y, x + g.width - 1, y + height - 1, kBackgroundIndex);
    for (int r = 0; r < g.rows; ++r) {
        // top counts rows from the baseline up to the first ink row. With ascent 16 and top 12,
        // the ink starts 4 rows down in the cell, which lines all glyphs up on one baseline.
        const int py = y + ascent - g.top + r;
        // Rows outside the cell are dropped, since drawing them would break the border the
        // importer looks for.
        if (py < y || py >= y + height)
            continue;
        for (int c = 0; c < g.columns; ++c)
            if (g.ink[static_cast<size_t>(r) * g.columns + c])
                putpixel(grid, x + g.left + c, py, kInkIndex);
    }
}

int row_width(const std::vector<Glyph>& glyphs, size_t first)
{
    // Starts at 1 for the left border; each glyph then adds its own width and the border on its
    // right. The last row may be short.
    int w = 1;
    for (size_t i = first; i < std::min(first + kGlyphsPerRow, glyphs.size()); ++i)
        w += glyphs[i].width + 1;
    return w;
}

void grid_palette(PALETTE pal)
{
    // Allegro palette channels run from 0 to 63, so 63 is full brightness.
    for (int i = 0; i < PAL_SIZE; ++i)
        pal[i] = RGB{0, 0, 0, 0};
    pal[kInkIndex] = RGB{63, 63, 63, 0};
    pal[kBorderIndex] = RGB{63, 63, 0, 0};
}

void write_grid(const std::vector<Glyph>& glyphs, int ascent, int height, const std::string& path)
{
    int width = 0;
    for (size_t i = 0; i < glyphs.size(); i += kGlyphsPerRow)
        width = std::max(width, row_width(glyphs, i));
    // Rounds up so a partial row counts: 95 glyphs at 16 per row need 6 rows.
    const int rows = static_cast<int>((glyphs.size() + kGlyphsPerRow - 1) / kGlyphsPerRow);
    BITMAP* grid = create_bitmap_ex(8, width, rows * (height + 1) + 1);
    // The whole picture starts as border; draw_glyph then clears just the cells, leaving the lines
    // between them and any space after shorter rows.
    clear_to_color(grid, kBorderIndex);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int row = static_cast<int>(i / kGlyphsPerRow);
        int x = 1;
        // Glyph widths differ, so x is found by adding up the cells before this one in its row.
        // For i = 18 that is glyphs 16 and 17.
        for (size_t k = i - i % kGlyphsPerRow; k < i; ++k)
            x += glyphs[k].width + 1;
        draw_glyph(grid, glyphs[i], x, 1 + row * (height + 1), ascent, height);
    }
    PALETTE pal;
    grid_palette(pal);
    const int failed = save_bitmap(path.c_str(), grid, pal);
    // Freed before the result is checked, so the throw below does not leak it.
    destroy_bitmap(grid);
    if (failed)
        throw std::runtime_error("cannot write " + path);
}

void run_dat_tool(const std::string& dat_tool, const std::string& datafile_path, const std::string& grid_path)
{
    // Adding to an existing datafile would keep its old contents, so each run starts without one.
    // A missing file is no error here.
    std::remove(datafile_path.c_str());
    // -s1 drops the grabber's date and source-name properties, which would
    // make the datafile differ from build to build.
    const std::string command =
        "\"" + dat_tool + "\" -s1 -c0 \"" + datafile_path + "\" -t FONT -a \"" + grid_path + "\" > /dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the dat tool failed: " + command);
}

} // namespace

void make_font_datafile(const std::string& ttf_path, int pixel_size, const std::string& dat_tool,
                        const std::string& datafile_path)
{
    const Typeface typeface(ttf_path);
    FT_Face face = typeface.face();
    // A width of 0 tells FreeType to use the same size as the height.
    if (FT_Set_Pixel_Sizes(face, 0, pixel_size))
        throw std::runtime_error("FreeType: cannot size the menu font");
    const int ascent = round_26_6(face->size->metrics.ascender);
    // The descender is negative below the baseline, so it is negated to add to the cell height.
    const int height = ascent + round_26_6(-face->size->metrics.descender);

    std::vector<Glyph> glyphs;
    for (int ch = kFirstChar; ch <= kLastChar; ++ch)
        glyphs.push_back(load_glyph(face, ch));

    // The dat tool names the object after this file.
    const std::string grid_path = datafile_path.substr(0, datafile_path.find_last_of('/') + 1) + "menu_font.bmp";
    write_grid(glyphs, ascent, height, grid_path);
    run_dat_tool(dat_tool, datafile_path, grid_path);
    std::remove(grid_path.c_str());
}
