/*
 * Draws the arrow pointers, the disc sprite and a small highlight as hard-edged pictures on mask
 * pink. A pixel either gets a full colour or stays pink, depending on how much of it the shape
 * covers. The pointers share one outline, tested by geometry and filled according to a
 * PointerLook, so the player's and the ghost's differ only in colour. The per-point colour
 * functions are also public, so other code can shade the same shapes at positions of its own.
 */
#include "sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "pictures/screen.h"

namespace {

constexpr int kDiscSpriteSize = 64;
// This comes to 31, which leaves one pixel free around the disc.
constexpr float kDiscSpriteRadius = kDiscSpriteSize / 2.0f - 1.0f;
constexpr float kDiscRimWidth = 2.5f;
constexpr float kDiscRimDarkness = 0.45f;
constexpr int kHiliteSize = 12;
constexpr float kOpaqueCoverage = 0.5f;
constexpr int kSubsamples = 4;
constexpr float kPointerOutline = 1.1f;

constexpr Color kPointerFillTop{1.0f, 1.0f, 1.0f};
constexpr Color kPointerFillBottom{0.78f, 0.86f, 0.95f};
constexpr Color kPointerOutlineColor{0.04f, 0.05f, 0.08f};
// The ghost's pointer: the game's ghost colour at the top, deeper below.
constexpr float kByte = 255.0f;
// Dividing by a float gives channels from 0 to 1, the scale the other colours here use.
constexpr Color kGhostFillTop{GHOST_RGB.r / kByte, GHOST_RGB.g / kByte, GHOST_RGB.b / kByte};
constexpr float kGhostFillDepth = 0.7f;
constexpr Color kHiliteCore{1.0f, 1.0f, 1.0f};
constexpr Color kHiliteEdge{0.45f, 0.75f, 1.0f};

struct Point {
    float x, y;
};

// Classic arrow: tip at the top-left, a short tail to the lower right.
constexpr std::array<Point, 7> kArrow{{
    {1.0f, 1.0f},
    {1.0f, 16.8f},
    {4.9f, 13.2f},
    {7.6f, 19.4f},
    {11.2f, 17.9f},
    {8.4f, 11.9f},
    {13.6f, 11.9f},
}};

// Projects p onto the line and clamps t, so a point beyond either end is measured to that end. The
// two ends must differ, or the division would be 0 / 0.
float distance_to_segment(Point p, Point a, Point b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Counts the edges crossed by a ray to the right; an odd number means inside. For (2, 10) only the
// slanted edge from the tip, at x of about 11.4, lies to the right, so the point is inside.
bool inside_arrow(Point p)
{
    bool inside = false;
    // Here j trails i by one and starts at the last corner, which closes the outline.
    for (size_t i = 0, j = kArrow.size() - 1; i < kArrow.size(); j = i++) {
        const Point a = kArrow[i];
        const Point b = kArrow[j];
        // An edge counts when exactly one end is below the ray, so a corner shared by two edges is
        // not counted twice. A horizontal edge never passes, which also keeps b.y - a.y from being
        // zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

float distance_to_arrow_edge(Point p)
{
    float best = std::numeric_limits<float>::max();
    for (size_t i = 0, j = kArrow.size() - 1; i < kArrow.size(); j = i++)
        best = std::min(best, distance_to_segment(p, kArrow[i], kArrow[j]));
    return best;
}

// A pointer's look: its fill from top to bottom.
struct PointerLook {
    Color top;
    Color bottom;
};

// Leaves out untouched when it returns false.
bool pointer_look_at(const PointerLook& look, float x, float y, Color& out)
{
    const Point p{x, y};
    if (!inside_arrow(p))
        return false;
    const Color fill = mix(look.top, look.bottom, p.y / kPointerSize);
    // The outline is cut from the inside of the arrow, so it does not make the shape bigger.
    out = distance_to_arrow_edge(p) < kPointerOutline ? kPointerOutlineColor : fill;
    return true;
}

// Averages the colours of the sub-samples inside the arrow; returns the
// fraction of sub-samples that were inside.
float sample_pointer_pixel(const PointerLook& look, int x, int y, Color& out)
{
    Color sum{0.0f, 0.0f, 0.0f};
    int covered = 0;
    // Samples a 4 by 4 grid at the centres of its cells, at offsets 0.125, 0.375, 0.625 and 0.875.
    for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
            Color c{};
            if (!pointer_look_at(look, static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSubsamples,
                                 static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSubsamples, c))
                continue;
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            ++covered;
        }
    }
    // Dividing by the covered count, not by 16, keeps edge pixels from darkening. With nothing
    // covered there is no average, and out keeps its value.
    if (covered > 0)
        out = scale(sum, 1.0f / static_cast<float>(covered));
    return static_cast<float>(covered) / (kSubsamples * kSubsamples);
}

constexpr PointerLook kPlayerPointer{kPointerFillTop, kPointerFillBottom};
constexpr PointerLook kGhostPointer{kGhostFillTop, {kGhostFillTop.r * kGhostFillDepth, kGhostFillTop.g * kGhostFillDepth,
                                                    kGhostFillTop.b * kGhostFillDepth}};

Canvas pointer_sprite(const PointerLook& look)
{
    Canvas canvas(kPointerSize, kPointerSize, kMaskPink);
    for (int y = 0; y < kPointerSize; ++y) {
        for (int x = 0; x < kPointerSize; ++x) {
            Color c{};
            // 8 of 16 samples give 0.5 and fill the pixel; 7 give 0.4375 and leave it pink.
            if (sample_pointer_pixel(look, x, y, c) >= kOpaqueCoverage)
                canvas.set(x, y, c);
        }
    }
    return canvas;
}

} // namespace

bool pointer_colour_at(float x, float y, Color& out)
{
    return pointer_look_at(kPlayerPointer, x, y, out);
}

Color disc_sprite_colour(const DiscLook& look, float dx, float dy, float radius, float rim_at_least)
{
    const float rim_width = kDiscRimWidth * radius / kDiscSpriteRadius;
    const float d = std::hypot(dx, dy);
    const Color rim = scale(look.edge, kDiscRimDarkness);
    const float rim_amount = std::clamp((d - (radius - rim_width)) / rim_width, 0.0f, 1.0f);
    return mix(shade_disc(look, dx / radius, dy / radius), rim, std::max(rim_amount, rim_at_least));
}

Canvas make_pointer()
{
    return pointer_sprite(kPlayerPointer);
}

Canvas make_ghost_pointer()
{
    return pointer_sprite(kGhostPointer);
}

Canvas make_disc_sprite(const DiscLook& look)
{
    Canvas canvas(kDiscSpriteSize, kDiscSpriteSize, kMaskPink);
    // The centre lies between pixels 31 and 32, so the half-pixel offsets below keep the sprite
    // symmetrical.
    const float centre = kDiscSpriteSize / 2.0f;
    for (int y = 0; y < kDiscSpriteSize; ++y) {
        for (int x = 0; x < kDiscSpriteSize; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            const float dy = static_cast<float>(y) + 0.5f - centre;
            const float cover = circle_coverage(std::hypot(dx, dy), kDiscSpriteRadius);
            // The less of an edge pixel is covered, the more rim it gets: a cover of 0.6 asks for
            // at least 0.4.
            if (cover >= kOpaqueCoverage)
                canvas.set(x, y, disc_sprite_colour(look, dx, dy, kDiscSpriteRadius, 1.0f - cover));
        }
    }
    return canvas;
}

Canvas make_hilite()
{
    Canvas canvas(kHiliteSize, kHiliteSize, kMaskPink);
    const float centre = kHiliteSize / 2.0f;
    const float radius = centre - 0.5f;
    for (int y = 0; y < kHiliteSize; ++y) {
        for (int x = 0; x < kHiliteSize; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - centre, static_cast<float>(y) + 0.5f - centre) / radius;
            if (d > 1.0f)
                continue;
            // Squaring pulls the white towards the middle. The innermost pixels lie about 0.13 of
            // the radius out, so they get about 0.76 of the core colour.
            const float falloff = 1.0f - d;
            canvas.set(x, y, mix(kHiliteEdge, kHiliteCore, falloff * falloff));
        }
    }
    return canvas;
}
