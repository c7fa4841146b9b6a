#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "pictures/screen.h"
#include "platform/scaling.h"
#include "platform/window.h"

namespace {

TEST(Scaling, TheLargestScaleWhosePictureFits)
{
    struct Case {
        PixelSize room;
        int scale;
    };
    const Case cases[] = {
        {{SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1}, 1}, // too small for any: still shown
        {{1904, 992}, 2},                           // 1920x1080 less the margins
        {{1279, 2000}, 1},                          // a width one short decides
        {{3840, 1439}, 2},                          // and so does a height
        {{3840, 2160}, 4},
        {{100000, 100000}, MAX_WINDOW_SCALE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(largest_scale(c.room), c.scale) << c.room.width << "x" << c.room.height;
}

// Screen pixels moved in each frame, and the game pixels that come of them.
TEST(Scaling, MovementCarriesWhatDoesNotMakeAGamePixel)
{
    struct Case {
        int scale;
        std::vector<int> screen;
        std::vector<int> game;
    };
    const Case cases[] = {
        {1, {7, -3, 0}, {7, -3, 0}},
        {2, {20, 1, 1, 1, 3}, {10, 0, 1, 0, 2}},
        {2, {-3, -3, 3, 3}, {-1, -2, 1, 2}},
        {3, {1, 1, -1, 1, 1}, {0, 0, 0, 0, 1}},
        {3, {5, -7}, {1, -1}},
    };
    for (const Case& c : cases) {
        MovementScale axis(c.scale);
        std::vector<int> game;
        for (int screen : c.screen)
            game.push_back(axis.game_pixels(screen));
        EXPECT_EQ(game, c.game) << "scale " << c.scale;
    }
}

// The game's pixels into a picture of its own depth and into one of the
// usual desktop's, where each must show the colour the library's own copy
// would give it.
TEST(Scaling, EnlargingMakesEachPixelASquare)
{
    constexpr int WIDTH = 5;
    constexpr int HEIGHT = 3;
    BITMAP* source = create_bitmap_ex(COLOUR_DEPTH, WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            putpixel(source, x, y, makecol_depth(COLOUR_DEPTH, 40 * x, 80 * y, 255 - 40 * x));
    for (int depth : {COLOUR_DEPTH, DESKTOP_DEPTH}) {
        BITMAP* copied = create_bitmap_ex(depth, WIDTH, HEIGHT);
        blit(source, copied, 0, 0, 0, 0, WIDTH, HEIGHT);
        const int untouched = makecol_depth(depth, 1, 2, 3);
        for (int scale : {1, 2, 3}) {
            BITMAP* target = create_bitmap_ex(depth, WIDTH * scale + 1, HEIGHT * scale + 1);
            clear_to_color(target, untouched);
            enlarge(source, target, scale);
            for (int y = 0; y <= HEIGHT * scale; ++y)
                for (int x = 0; x <= WIDTH * scale; ++x) {
                    const bool inside = x < WIDTH * scale && y < HEIGHT * scale;
                    ASSERT_EQ(getpixel(target, x, y), inside ? getpixel(copied, x / scale, y / scale) : untouched)
                        << "depth " << depth << " scale " << scale << " at " << x << "," << y;
                }
            destroy_bitmap(target);
        }
        destroy_bitmap(copied);
    }
    destroy_bitmap(source);
}

// Every 16-bit colour, converted for the desktop, is the colour the
// library's own copy gives it.
TEST(Scaling, EveryColourConvertsAsTheLibraryConvertsIt)
{
    constexpr int SIDE = 256;
    BITMAP* every = create_bitmap_ex(COLOUR_DEPTH, SIDE, SIDE);
    for (int colour = 0; colour < SIDE * SIDE; ++colour)
        putpixel(every, colour % SIDE, colour / SIDE, colour);
    BITMAP* library = create_bitmap_ex(DESKTOP_DEPTH, SIDE, SIDE);
    blit(every, library, 0, 0, 0, 0, SIDE, SIDE);
    constexpr int PITCH = SIDE * sizeof(std::uint32_t);
    std::vector<unsigned char> converted(static_cast<std::size_t>(PITCH) * SIDE);
    convert_to_desktop(every, Rows{0, SIDE}, converted.data(), PITCH);
    for (int colour = 0; colour < SIDE * SIDE; ++colour) {
        std::uint32_t ours = 0;
        std::memcpy(&ours, &converted[static_cast<std::size_t>(colour) * sizeof ours], sizeof ours);
        ASSERT_EQ(ours, static_cast<std::uint32_t>(getpixel(library, colour % SIDE, colour / SIDE)))
            << "colour " << colour;
    }
    destroy_bitmap(library);
    destroy_bitmap(every);
}

// Rows of a frame changed against the frame kept: what is copied, and the
// runs said, close ones made one.
TEST(Scaling, OnlyTheChangedRowsAreCopiedAndSaid)
{
    constexpr int WIDTH = 7;
    constexpr int HEIGHT = 20;
    struct Case {
        std::vector<int> changed;
        std::vector<std::pair<int, int>> runs;
    };
    const Case cases[] = {
        {{}, {}},
        {{0}, {{0, 1}}},
        {{HEIGHT - 1}, {{HEIGHT - 1, 1}}},
        {{3, 4, 5}, {{3, 3}}},
        {{2, 7}, {{2, 6}}},           // four rows between: one run
        {{2, 8}, {{2, 1}, {8, 1}}},   // five: two
        {{0, 1, 12, 19}, {{0, 2}, {12, 1}, {19, 1}}},
    };
    for (const Case& c : cases) {
        BITMAP* kept = create_bitmap_ex(COLOUR_DEPTH, WIDTH, HEIGHT);
        BITMAP* frame = create_bitmap_ex(COLOUR_DEPTH, WIDTH, HEIGHT);
        clear_to_color(kept, 1);
        clear_to_color(frame, 1);
        // One pixel changed, at a row's far end, is a changed row.
        for (int y : c.changed)
            putpixel(frame, WIDTH - 1, y, 2);
        std::vector<std::pair<int, int>> runs;
        for (const Rows& rows : copy_changed_rows(frame, kept))
            runs.emplace_back(rows.top, rows.count);
        EXPECT_EQ(runs, c.runs) << "first changed row " << (c.changed.empty() ? -1 : c.changed[0]);
        for (int y = 0; y < HEIGHT; ++y)
            ASSERT_EQ(getpixel(kept, WIDTH - 1, y), getpixel(frame, WIDTH - 1, y)) << "row " << y;
        EXPECT_TRUE(copy_changed_rows(frame, kept).empty()) << "a frame kept has nothing changed";
        destroy_bitmap(kept);
        destroy_bitmap(frame);
    }
}

} // namespace
