#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct BITMAP;

struct Color {
    float r, g, b;
};

Color mix(Color a, Color b, float t);
// A channel in [0, 1] as the byte a file stores.
int to_byte(float v);
Color scale(Color c, float k);

// Allegro's mask colour: pixels of this colour are skipped by masked blits.
constexpr Color kMaskPink{1.0f, 0.0f, 1.0f};

// Pictures are composed in floating point and quantised once at the end, so
// layered glows and gradients do not band.
class Canvas {
public:
    Canvas(int width, int height, Color fill);

    int width() const { return width_; }
    int height() const { return height_; }
    Color at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, Color c);
    // Blends c over the pixel with the given opacity; outside pixels are ignored.
    void blend(int x, int y, Color c, float alpha);
    // Adds light: bright things overlapping each other get brighter.
    void add(int x, int y, Color c, float amount);

    // A 24-bit memory bitmap; the caller destroys it.
    BITMAP* to_bitmap() const;

private:
    int index(int x, int y) const { return y * width_ + x; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    int width_;
    int height_;
    std::vector<Color> pixels_;
};

// A coverage map, 0 = empty, 1 = fully covered, used for text and glows.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> value;

    Mask() = default;
    Mask(int w, int h) : width(w), height(h), value(static_cast<size_t>(w) * h, 0.0f) {}
    float at(int x, int y) const;
    float& ref(int x, int y) { return value[static_cast<size_t>(y) * width + x]; }
};

// Soft copy of a mask grown by `radius` on every side (repeated box blur).
Mask blurred(const Mask& mask, int radius);

// Deterministic per-pixel noise in [-1, 1]; same inputs, same value, always.
float hash_noise(uint32_t x, uint32_t y, uint32_t seed);

// Fraction of a pixel centred at distance `distance` from a circle's centre
// that lies inside a circle of `radius` (a one-pixel linear ramp).
float circle_coverage(float distance, float radius);

// Calls paint(x, y, u, v, cover) for every pixel a disc centred on (cx, cy)
// touches: u and v run from -1 to 1 across the disc, cover is the pixel's
// share of it.
template <typename Paint>
void for_each_disc_pixel(float cx, float cy, float radius, Paint paint)
{
    const int x0 = static_cast<int>(std::floor(cx - radius - 1));
    const int x1 = static_cast<int>(std::ceil(cx + radius + 1));
    const int y0 = static_cast<int>(std::floor(cy - radius - 1));
    const int y1 = static_cast<int>(std::ceil(cy + radius + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - cx) / radius;
            const float v = (static_cast<float>(y) + 0.5f - cy) / radius;
            const float cover = circle_coverage(std::hypot(u, v) * radius, radius);
            if (cover > 0.0f)
                paint(x, y, u, v, cover);
        }
    }
}

// Draws a translucent soft-edged disc; used for decoration and glows.
void fill_disc(Canvas& canvas, float cx, float cy, float radius, Color c, float alpha);
