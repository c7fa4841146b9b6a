/*
 * Paints the full-screen pictures: the playing background, the title and the end picture. Each
 * starts as a vertical gradient and is built up back to front, with light and discs first, then
 * text, then the vignette and grain that work on the pixels already there. Changing that order
 * changes the result, since the later passes read the canvas back. Glow centres, disc positions
 * and text heights are fixed pixel values, while text is centred from the canvas width, so another
 * screen size would need new numbers.
 */
#include "pictures.h"

#include "disc_look.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kGridStep = 32;
constexpr float kGridLight = 0.018f;
constexpr float kBackgroundNoise = 0.006f;
constexpr float kVignette = 0.35f;
constexpr uint32_t kBackgroundSeed = 7;
constexpr uint32_t kTitleSeed = 11;
constexpr uint32_t kGameOverSeed = 13;
constexpr float kPictureNoise = 0.008f;

// Where the game writes its own text on the end picture; kept plain and dark.
// The fade is over before the footer's text rows begin.
constexpr int kGameOverFooterTop = END_FOOTER_TOP - 12;

constexpr Color kWhite{1.0f, 1.0f, 1.0f};
constexpr Color kShadow{0.0f, 0.0f, 0.02f};

// Position and radius are in canvas pixels. The trail direction points where the disc is heading,
// and its length scales how far the trail stretches.
struct Decoration {
    float x, y, radius, alpha;
    bool chaser;
    float trail_dx, trail_dy; // direction of a fading motion trail, zero for none
};

// The leading slash joins these names to font_dir, which is given without one at its end.
const char* const kBoldFont = "/DejaVuSans-Bold.ttf";
const char* const kBookFont = "/DejaVuSans.ttf";

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The mix runs from 0 on the first row to 1 on the last, so the canvas must be more than one row
// high.
void vertical_gradient(Canvas& canvas, Color top, Color bottom)
{
    for (int y = 0; y < canvas.height(); ++y) {
        const Color c = mix(top, bottom, static_cast<float>(y) / static_cast<float>(canvas.height() - 1));
        for (int x = 0; x < canvas.width(); ++x)
            canvas.set(x, y, c);
    }
}

// Darkens towards the corners so the eye rests in the middle.
void vignette(Canvas& canvas, float strength)
{
    const float cx = static_cast<float>(canvas.width()) / 2.0f;
    const float cy = static_cast<float>(canvas.height()) / 2.0f;
    // Distance is measured relative to the corner, so d is 1 there. With a strength of 0.35 a
    // corner keeps 0.65 of its light and a point halfway out keeps about 0.91.
    const float reach = std::hypot(cx, cy);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / reach;
            canvas.set(x, y, scale(canvas.at(x, y), 1.0f - strength * d * d));
        }
    }
}

void grain(Canvas& canvas, float amount, uint32_t seed)
{
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // The same offset goes to all three channels, so the grain changes brightness and does
            // not add coloured specks.
            const float n = hash_noise(x, y, seed) * amount;
            const Color c = canvas.at(x, y);
            canvas.set(x, y, {c.r + n, c.g + n, c.b + n});
        }
    }
}

void radial_glow(Canvas& canvas, float cx, float cy, float radius, Color c, float amount)
{
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Clamping has to come before squaring: past the radius t is negative, and its square
            // would bring the light back. Squaring softens the outer edge, so half the radius out
            // gets a quarter of the amount.
            const float t = clamp01(1.0f - std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / radius);
            canvas.add(x, y, c, t * t * amount);
        }
    }
}

void faint_grid(Canvas& canvas)
{
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // One test for both directions lights a crossing once, so it is no brighter than the
            // lines.
            if (x % kGridStep == 0 || y % kGridStep == 0)
                canvas.add(x, y, {0.8f, 0.9f, 1.0f}, kGridLight);
        }
    }
}

// Draws the trail, then a faint halo, then the disc itself, so the disc covers the parts of both
// that lie under it.
void paint_decoration(Canvas& canvas, const Decoration& d)
{
    constexpr int kTrailSteps = 6;
    constexpr float kTrailSpacing = 0.45f;
    const DiscLook look = d.chaser ? chaser_look() : straight_look();
    const bool has_trail = d.trail_dx != 0.0f || d.trail_dy != 0.0f;
    // Runs from the farthest ghost to the nearest, so stronger ones paint over weaker ones. Step 6
    // sits 2.7 radii back with a fade of 1/7, and step 1 sits 0.45 radii back with 6/7. Without a
    // trail the loop starts at 0 and does nothing.
    for (int i = has_trail ? kTrailSteps : 0; i > 0; --i) {
        const float back = static_cast<float>(i) * kTrailSpacing * d.radius;
        const float fade = 1.0f - static_cast<float>(i) / (kTrailSteps + 1);
        fill_disc(canvas, d.x - d.trail_dx * back, d.y - d.trail_dy * back, d.radius * (0.6f + 0.4f * fade),
                  look.edge, d.alpha * 0.22f * fade);
    }
    fill_disc(canvas, d.x, d.y, d.radius * 1.6f, look.edge, d.alpha * 0.12f);
    paint_disc(canvas, look, d.x, d.y, d.radius, d.alpha);
}

// Large text with a drop shadow, a coloured glow and a vertical colour ramp.
void headline(Canvas& canvas, const Mask& text, int top, Color upper, Color lower, Color glow)
{
    constexpr int kShadowOffset = 5;
    constexpr int kShadowSoftness = 2;
    constexpr int kGlowRadius = 9;
    constexpr float kGlowAmount = 0.55f;
    const int left = (canvas.width() - text.width) / 2;
    const Mask shadow = blurred(text, kShadowSoftness);
    // The blurred mask can be larger than the text. Half the difference is taken off its position,
    // so that the shadow is displaced by kShadowOffset alone.
    const int grown = (shadow.width - text.width) / 2;
    paint_mask(canvas, shadow, left + kShadowOffset - grown, top + kShadowOffset - grown, kShadow, kShadow, 0.8f);
    glow_mask(canvas, text, left, top, kGlowRadius, glow, kGlowAmount);
    paint_mask(canvas, text, left, top, upper, lower);
}

// Uses one colour for top and bottom, which makes the ramp in paint_mask flat.
void centred_line(Canvas& canvas, const Mask& text, int top, Color c, float alpha = 1.0f)
{
    paint_mask(canvas, text, (canvas.width() - text.width) / 2, top, c, c, alpha);
}

} // namespace

// Needs no font. The grid goes on before the vignette, so its lines dim towards the corners too.
Canvas make_background()
{
    Canvas canvas(SCREEN_WIDTH, SCREEN_HEIGHT, {});
    vertical_gradient(canvas, {0.075f, 0.085f, 0.125f}, {0.035f, 0.04f, 0.065f});
    faint_grid(canvas);
    vignette(canvas, kVignette);
    grain(canvas, kBackgroundNoise, kBackgroundSeed);
    return canvas;
}

Canvas make_title(const std::string& font_dir)
{
    Canvas canvas(SCREEN_WIDTH, SCREEN_HEIGHT, {});
    vertical_gradient(canvas, {0.03f, 0.04f, 0.12f}, {0.12f, 0.03f, 0.16f});
    radial_glow(canvas, 320.0f, 170.0f, 360.0f, {0.25f, 0.2f, 0.5f}, 0.5f);
    faint_grid(canvas);

    // The trail directions point away from the middle, so the crowd seems to fly outwards. The
    // chaser is last in the list and so is painted over the others.
    const std::array<Decoration, 9> discs{{
        {70.0f, 70.0f, 26.0f, 0.55f, false, -0.7f, -0.7f},
        {560.0f, 60.0f, 18.0f, 0.6f, false, 0.8f, -0.6f},
        {585.0f, 300.0f, 34.0f, 0.85f, false, 0.9f, 0.45f},
        {95.0f, 330.0f, 22.0f, 0.8f, false, -0.85f, 0.5f},
        {470.0f, 395.0f, 14.0f, 0.7f, false, 0.6f, 0.8f},
        {190.0f, 430.0f, 11.0f, 0.5f, false, -0.6f, 0.8f},
        {40.0f, 220.0f, 9.0f, 0.45f, false, 0.0f, 0.0f},
        {615.0f, 185.0f, 8.0f, 0.45f, false, 0.0f, 0.0f},
        {415.0f, 292.0f, 30.0f, 1.0f, true, 0.0f, 0.0f},
    }};
    for (const Decoration& d : discs)
        paint_decoration(canvas, d);

    const Typeface bold(font_dir + kBoldFont);
    const Typeface book(font_dir + kBookFont);
    headline(canvas, bold.render_line("Discs", 150), 40, kWhite, {1.0f, 0.72f, 0.25f}, {1.0f, 0.45f, 0.1f});
    centred_line(canvas, book.render_line("dodge the crowd", 24), 228, {0.7f, 0.8f, 0.95f});

    const Mask prompt = bold.render_line("Press any key", 28);
    // The glow goes under the prompt and must use the same left and top as centred_line, or the
    // two would not line up.
    glow_mask(canvas, prompt, (SCREEN_WIDTH - prompt.width) / 2, 372, 5, {0.2f, 0.8f, 1.0f}, 0.45f);
    centred_line(canvas, prompt, 372, kWhite);

    vignette(canvas, 0.3f);
    grain(canvas, kPictureNoise, kTitleSeed);
    return canvas;
}

Canvas make_game_over(const std::string& font_dir)
{
    Canvas canvas(SCREEN_WIDTH, SCREEN_HEIGHT, {});
    // Used both as the bottom of the gradient and as the target of the final fade, so the footer
    // blends with the picture above it.
    const Color footer{0.025f, 0.02f, 0.035f};
    vertical_gradient(canvas, {0.2f, 0.03f, 0.07f}, footer);
    radial_glow(canvas, 320.0f, 150.0f, 330.0f, {0.45f, 0.08f, 0.1f}, 0.45f);

    // The four discs with trails all head for the chaser in the middle.
    const std::array<Decoration, 7> discs{{
        {320.0f, 300.0f, 40.0f, 1.0f, true, 0.0f, 0.0f},
        {205.0f, 285.0f, 20.0f, 0.75f, false, 0.9f, 0.3f},
        {440.0f, 270.0f, 24.0f, 0.75f, false, -0.85f, 0.5f},
        {245.0f, 370.0f, 15.0f, 0.6f, false, 0.7f, -0.7f},
        {400.0f, 375.0f, 17.0f, 0.6f, false, -0.7f, -0.7f},
        {60.0f, 40.0f, 12.0f, 0.4f, false, 0.0f, 0.0f},
        {590.0f, 36.0f, 14.0f, 0.4f, false, 0.0f, 0.0f},
    }};
    for (const Decoration& d : discs)
        paint_decoration(canvas, d);

    const Typeface bold(font_dir + kBoldFont);
    const Typeface book(font_dir + kBookFont);
    headline(canvas, bold.render_line("Game Over", 96), 70, {1.0f, 0.9f, 0.8f}, {1.0f, 0.35f, 0.2f},
             {0.9f, 0.1f, 0.05f});
    centred_line(canvas, book.render_line("the crowd caught you", 22), 196, {0.9f, 0.75f, 0.75f});

    vignette(canvas, 0.3f);
    grain(canvas, kPictureNoise, kGameOverSeed);
    // Comes after the vignette and grain, so neither leaves a mark on the plain footer. The blend
    // goes from 0 to 1 over 8 rows; as it starts 12 rows above END_FOOTER_TOP, the last 4 of those
    // are already solid.
    for (int y = kGameOverFooterTop; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            canvas.set(x, y, mix(canvas.at(x, y), footer, clamp01(static_cast<float>(y - kGameOverFooterTop) / 8.0f)));
    return canvas;
}
