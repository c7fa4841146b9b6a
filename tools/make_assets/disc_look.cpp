/*
 * Computes the shading of a disc from a DiscLook, working in coordinates relative to the disc so
 * that one look fits any radius. shade_disc layers a centre-to-edge gradient, a ring and a white
 * highlight, in that order; paint_disc runs it over the pixels a disc touches and blends the
 * result into a canvas.
 */
#include "disc_look.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLightU = -0.35f;
constexpr float kLightV = -0.4f;
constexpr float kHighlightRadius = 0.45f;
constexpr float kHighlightStrength = 0.55f;
constexpr Color kWhite{1.0f, 1.0f, 1.0f};

float smooth_bump(float distance, float centre, float half_width)
{
    // A smoothstep that peaks at 1 on centre and reaches 0 at half_width away, flat at both ends
    // so the ring shows no hard edge. With centre 0.72 and half_width 0.1, distance 0.77 gives t =
    // 0.5 and a result of 0.5.
    const float t = std::clamp(1.0f - std::fabs(distance - centre) / half_width, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

DiscLook chaser_look()
{
    return {{1.0f, 0.78f, 0.25f}, {0.72f, 0.08f, 0.02f}, {1.0f, 0.92f, 0.55f}, 0.72f, 0.1f};
}

DiscLook straight_look()
{
    return {{0.55f, 1.0f, 0.9f}, {0.02f, 0.42f, 0.48f}, {0.8f, 1.0f, 0.96f}, 0.78f, 0.07f};
}

Color shade_disc(const DiscLook& look, float u, float v)
{
    // Soft-edge pixels can have their centre slightly outside the disc, so the distance is capped
    // to keep the gradient from running past the edge colour.
    const float d = std::min(std::hypot(u, v), 1.0f);
    // The exponent holds the centre colour further out: halfway to the rim the mix is about 0.38
    // rather than 0.5.
    Color c = mix(look.centre, look.edge, std::pow(d, 1.4f));
    c = mix(c, look.ring, smooth_bump(d, look.ring_radius, look.ring_width));
    const float spot = std::hypot(u - kLightU, v - kLightV) / kHighlightRadius;
    const float highlight = std::clamp(1.0f - spot, 0.0f, 1.0f);
    // Squaring makes the spot fall off quickly; even at its middle only 0.55 of the colour turns
    // white, so the base shade still shows.
    c = mix(c, kWhite, highlight * highlight * kHighlightStrength);
    return c;
}

void paint_disc(Canvas& canvas, const DiscLook& look, float cx, float cy, float radius, float alpha)
{
    for_each_disc_pixel(cx, cy, radius, [&](int x, int y, float u, float v, float cover) {
        canvas.blend(x, y, shade_disc(look, u, v), cover * alpha);
    });
}
