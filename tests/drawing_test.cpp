#include <allegro.h>
#include <gtest/gtest.h>
#include <string>

#include "pictures/drawing.h"
#include "pictures/pictures.h"

namespace {

constexpr int SIDE = 40;
constexpr int CLIP_LOW = 3;
constexpr int CLIP_HIGH = 35;

// A target of many colours, whose drawing stays inside a clipping
// rectangle short of each edge.
void fill_for(BITMAP* target, int seed)
{
    set_clip_rect(target, 0, 0, SIDE - 1, SIDE - 1);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            putpixel(target, x, y, (x * 7919 + y * 104729 + seed * 31) & 0xffff);
    set_clip_rect(target, CLIP_LOW, CLIP_LOW, CLIP_HIGH - 1, CLIP_HIGH - 1);
}

void expect_same(BITMAP* ours, BITMAP* library, const std::string& what)
{
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            ASSERT_EQ(_getpixel16(ours, x, y), _getpixel16(library, x, y)) << "at " << x << "," << y << ", " << what;
}

// Translucent sprites at every opacity, wholly inside the target, cut by
// each edge of its clipping rectangle and outside it, over pixels of many
// colours: the pixels the library's own translucent sprite gives.
TEST(Translucent, DrawsAsTheLibraryDoes)
{
    BITMAP* hilite = load_picture(Asset::HILITE_SPRITE);
    ASSERT_NE(hilite, nullptr);
    BITMAP* masked = create_bitmap(7, 5);
    for (int y = 0; y < masked->h; ++y)
        for (int x = 0; x < masked->w; ++x)
            putpixel(masked, x, y, (x + y) % 3 ? (x * 9001 + y * 40503) & 0xffff : bitmap_mask_color(masked));
    BITMAP* ours = create_bitmap(SIDE, SIDE);
    BITMAP* library = create_bitmap(SIDE, SIDE);
    const int places[][2] = {{10, 10}, {-4, 12}, {CLIP_LOW - 2, 8}, {CLIP_HIGH - 3, 12}, {12, CLIP_LOW - 2},
                             {12, CLIP_HIGH - 2}, {CLIP_HIGH - 1, CLIP_HIGH - 1}, {CLIP_HIGH, 10}, {10, -20}};
    for (BITMAP* sprite : {hilite, masked})
        for (const auto& place : places)
            for (int opacity = 0; opacity <= FULL_OPACITY; ++opacity) {
                for (BITMAP* target : {ours, library})
                    fill_for(target, opacity);
                draw_translucent(ours, sprite, place[0], place[1], opacity);
                set_trans_blender(FULL_OPACITY, FULL_OPACITY, FULL_OPACITY, opacity);
                draw_trans_sprite(library, sprite, place[0], place[1]);
                expect_same(ours, library,
                            "opacity " + std::to_string(opacity) + ", sprite at " + std::to_string(place[0]) + "," +
                                std::to_string(place[1]));
            }
    for (BITMAP* bitmap : {hilite, masked, ours, library})
        destroy_bitmap(bitmap);
}

// A clear leaves what lies outside the clipping rectangle, in every
// picture the library clears, whole and cut.
TEST(Clear, ClearsAsTheLibraryDoes)
{
    BITMAP* ours = create_bitmap(SIDE, SIDE);
    BITMAP* library = create_bitmap(SIDE, SIDE);
    for (bool cut : {false, true}) {
        for (BITMAP* target : {ours, library}) {
            fill_for(target, 1);
            if (!cut)
                set_clip_rect(target, 0, 0, SIDE - 1, SIDE - 1);
        }
        clear_picture(ours);
        clear_bitmap(library);
        expect_same(ours, library, cut ? "cut" : "whole");
    }
    destroy_bitmap(ours);
    destroy_bitmap(library);
}

} // namespace
