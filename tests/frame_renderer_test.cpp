#include <allegro.h>
#include <climits>
#include <gtest/gtest.h>
#include <memory>

#include "pictures/frame_renderer.h"

namespace {

// The pixels a disc changes in a field buffer. The buffer starts in the
// mask colour, which a sprite never draws.
int pixels_drawn(int ai, int x, int y, int size)
{
    std::unique_ptr<BITMAP, void (*)(BITMAP*)> field(create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT), destroy_bitmap);
    clear_to_color(field.get(), bitmap_mask_color(field.get()));
    const FrameRenderer renderer;
    renderer.draw_disc(Circle(ai, x, y, size, 0, 0), field.get());
    int drawn = 0;
    for (int py = 0; py < field->h; ++py)
        for (int px = 0; px < field->w; ++px)
            drawn += getpixel(field.get(), px, py) != bitmap_mask_color(field.get());
    return drawn;
}

// The top-left corner of a disc of this side centred on the field.
int centred(int size, int length)
{
    return static_cast<int>(length / 2 - static_cast<long long>(size) / 2);
}

TEST(CircleDraw, OnlyDiscsTheFieldShowsReachTheLibrary)
{
    // A sprite's outermost pixels are transparent, so the cases at an edge
    // keep two of the disc's columns or rows in the field.
    struct {
        int x, y, size;
        bool drawn;
        const char* why;
    } cases[] = {
        {300, 200, 40, true, "inside"},
        {SCREEN_WIDTH - 2, 200, 40, true, "two columns at the right edge"},
        {SCREEN_WIDTH, 200, 40, false, "right of the field"},
        {-38, 200, 40, true, "two columns at the left edge"},
        {300, SCREEN_HEIGHT - 2, 40, true, "two rows at the bottom"},
        {300, -38, 40, true, "two rows at the top"},
        {centred(MAX_DRAWN_SIZE, SCREEN_WIDTH), centred(MAX_DRAWN_SIZE, SCREEN_HEIGHT), MAX_DRAWN_SIZE, true,
         "the largest side drawn, over the whole field"},
        {centred(MAX_DRAWN_SIZE + 1, SCREEN_WIDTH), centred(MAX_DRAWN_SIZE + 1, SCREEN_HEIGHT), MAX_DRAWN_SIZE + 1,
         false, "one more"},
        {centred(INT_MAX, SCREEN_WIDTH), centred(INT_MAX, SCREEN_HEIGHT), INT_MAX, false,
         "a side near 2^31 from a file, which took the library a second"},
        {300, 200, 0, false, "no side"},
        {300, 200, -40, false, "a negative side"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixels_drawn(AI_STRAIGHT, c.x, c.y, c.size) > 0, c.drawn) << c.why;
}

} // namespace
