#pragma once

#include "canvas.h"

#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// Owns a FreeType library and one face; everything text in the assets goes
// through here so the glyph metrics come from one place.
class Typeface {
public:
    explicit Typeface(const std::string& path);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    // Anti-aliased coverage of a line of text; the mask is as tall as the
    // face's ascent plus descent at `pixel_size`.
    Mask render_line(const std::string& text, int pixel_size) const;

    FT_FaceRec_* face() const { return face_; }

private:
    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
};

// Paints the mask onto the canvas with its top-left corner at (x, y), colour
// chosen per row (t = 0 at the top of the mask, 1 at the bottom).
void paint_mask(Canvas& canvas, const Mask& mask, int x, int y, Color top, Color bottom, float alpha = 1.0f);

// Adds a blurred copy of the mask as light, for glows around large text.
void glow_mask(Canvas& canvas, const Mask& mask, int x, int y, int radius, Color c, float amount);
