/*
 * Implements the floating-point drawing surface, the coverage masks and the small colour and noise
 * helpers that the picture code builds on. Channels stay as floats while shapes are layered, and
 * they may pass 1 where light is added; to_byte brings them into range when to_bitmap hands the
 * finished picture to Allegro. Writes through set, blend and add drop points outside the canvas,
 * so shapes may hang over an edge, whereas Canvas::at has no such check.
 */
#include "canvas.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBlurPasses = 3;

// One horizontal-then-vertical running-sum pass of a box blur.
Mask box_blur(const Mask& in, int r)
{
    // The vertical pass reads the finished horizontal sums from tmp; writing back into the input
    // would feed blurred values into later windows.
    Mask tmp(in.width, in.height);
    // The divisor is the full window even at the border, where Mask::at supplies zeros, so
    // coverage fades out there. With r = 2 each of the 5 samples weighs 0.2.
    const float norm = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            float sum = 0.0f;
            for (int k = -r; k <= r; ++k)
                sum += in.at(x + k, y);
            tmp.ref(x, y) = sum * norm;
        }
    }
    Mask out(in.width, in.height);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            float sum = 0.0f;
            for (int k = -r; k <= r; ++k)
                sum += tmp.at(x, y + k);
            out.ref(x, y) = sum * norm;
        }
    }
    return out;
}

} // namespace

int to_byte(float v)
{
    // Clamping absorbs channels that add pushed above 1. Halves round up: 0.5 gives 127.5 and is
    // stored as 128.
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Color mix(Color a, Color b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Color scale(Color c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

Canvas::Canvas(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill)
{
}

void Canvas::set(int x, int y, Color c)
{
    if (inside(x, y))
        pixels_[index(x, y)] = c;
}

void Canvas::blend(int x, int y, Color c, float alpha)
{
    if (inside(x, y))
        pixels_[index(x, y)] = mix(pixels_[index(x, y)], c, std::clamp(alpha, 0.0f, 1.0f));
}

void Canvas::add(int x, int y, Color c, float amount)
{
    if (!inside(x, y))
        return;
    Color& p = pixels_[index(x, y)];
    // The sum is left unclamped, so overlapping lights keep their relative strength until the
    // picture is quantised.
    p = {p.r + c.r * amount, p.g + c.g * amount, p.b + c.b * amount};
}

BITMAP* Canvas::to_bitmap() const
{
    // The depth is fixed at 24 to match makecol24, whatever the current colour depth is.
    BITMAP* bmp = create_bitmap_ex(24, width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Color c = at(x, y);
            putpixel(bmp, x, y, makecol24(to_byte(c.r), to_byte(c.g), to_byte(c.b)));
        }
    }
    return bmp;
}

float Mask::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0.0f;
    return value[static_cast<size_t>(y) * width + x];
}

Mask blurred(const Mask& mask, int radius)
{
    // Each pass spreads coverage by radius, so the margin must hold all three. A 10-wide mask with
    // radius 4 becomes 34 wide, and its old origin lands at (12, 12); callers must shift by that
    // much to line the two up.
    const int grow = radius * kBlurPasses;
    Mask out(mask.width + 2 * grow, mask.height + 2 * grow);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            out.ref(x + grow, y + grow) = mask.at(x, y);
    for (int pass = 0; pass < kBlurPasses; ++pass)
        out = box_blur(out, radius);
    return out;
}

float hash_noise(uint32_t x, uint32_t y, uint32_t seed)
{
    // The products wrap modulo 2^32, which is well defined for unsigned values and keeps the
    // result repeatable.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // Only the low 16 bits are used: 0 maps to -1 and 65535 to 1.
    return static_cast<float>(h & 0xffffu) / 32767.5f - 1.0f;
}

float circle_coverage(float distance, float radius)
{
    // For radius 10, a distance of 9.5 gives 1, 10 gives 0.5 and 10.5 gives 0.
    return std::clamp(radius - distance + 0.5f, 0.0f, 1.0f);
}

void fill_disc(Canvas& canvas, float cx, float cy, float radius, Color c, float alpha)
{
    for_each_disc_pixel(cx, cy, radius,
                        [&](int x, int y, float, float, float cover) { canvas.blend(x, y, c, cover * alpha); });
}
