#include <allegro.h>
#include <gtest/gtest.h>
#include <vector>

#include "pictures/graphics.h"
#include "pictures/particle.h"
#include "pictures/pictures.h"
#include "pictures/translucent.h"

namespace {

std::vector<int> alphas_drawn(particle& p)
{
    std::vector<int> alphas;
    while (p.update())
        alphas.push_back(p.get_alpha());
    return alphas;
}

TEST(ParticleFade, FadesInWholeStepsUntilItExpires)
{
    struct Case {
        int first_alpha;
        int lifetime;
        std::size_t draws;
        int first_drawn;
        int last_drawn;
    };
    const Case cases[] = {
        {255, 15, 14, 238, 17},
        {255, 34, 33, 248, 24},
        // A step below 1 is 0: the opacity holds.
        {10, 20, 19, 10, 10},
        {255, 2, 1, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        particle p(c.first_alpha, c.lifetime, nullptr, 0, 0, 0, 0);
        const std::vector<int> alphas = alphas_drawn(p);
        ASSERT_EQ(alphas.size(), c.draws);
        EXPECT_EQ(alphas.front(), c.first_drawn);
        EXPECT_EQ(alphas.back(), c.last_drawn);
    }
    for (int lifetime : {1, 0, -3}) {
        particle p(255, lifetime, nullptr, 0, 0, 0, 0);
        EXPECT_FALSE(p.update()) << lifetime;
    }
}

TEST(ParticleFade, FifteenFramesDrawEveryStepOfSeventeen)
{
    particle p(255, 15, nullptr, 0, 0, 0, 0);
    const std::vector<int> alphas = alphas_drawn(p);
    for (std::size_t k = 0; k < alphas.size(); ++k)
        EXPECT_EQ(alphas[k], 255 - 17 * static_cast<int>(k + 1));
}

TEST(ParticleBounce, TurnsOnlyBeyondALimitWhileMovingOut)
{
    struct Case {
        const char* what;
        int max_x;
        int start;
        int velocity;
        int position_after;
        int velocity_after;
    };
    // Limits 0 to 100 on both axes (unless max_x says otherwise); each case
    // runs the same numbers on x and on y.
    const Case cases[] = {
        {"reaches the maximum exactly", 100, 95, 5, 100, 5},
        {"beyond the maximum moving out", 100, 100, 5, 105, -5},
        {"beyond the maximum moving back", 100, 110, -5, 105, -5},
        {"reaches the minimum exactly", 100, 5, -5, 0, -5},
        {"beyond the minimum moving out", 100, 0, -5, -5, 5},
        {"beyond the minimum moving back", 100, -10, 5, -5, 5},
        {"standing still beyond a limit", 100, 200, 0, 200, 0},
        {"no limits", -1, 100, 5, 105, 5},
        {"a maximum x of 0 switches limits on", 0, 100, 5, 105, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        particle p(255, 10, nullptr, c.start, c.start, c.velocity, c.velocity);
        p.set_limits(c.max_x, 0, 100, 0);
        ASSERT_TRUE(p.update());
        EXPECT_EQ(p.get_x(), c.position_after);
        EXPECT_EQ(p.get_y(), c.position_after);
        EXPECT_EQ(p.get_x_vel(), c.velocity_after);
        EXPECT_EQ(p.get_y_vel(), c.velocity_after);
    }
}

TEST(ParticleList, OneWalkRemovesEveryExpiredParticleAndStepsTheRest)
{
    struct Case {
        const char* what;
        std::vector<int> lifetimes;
    };
    const Case cases[] = {
        {"empty list", {}},
        {"neighbours expire in the middle", {5, 1, 1, 1, 5, 5}},
        {"the last one expires", {5, 5, 1}},
        {"all expire", {1, 1, 1}},
    };
    BITMAP* sprite = create_bitmap(2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graphics graphics;
        std::vector<particle*> survivors;
        for (int lifetime : c.lifetimes) {
            auto* p = new particle(255, lifetime, sprite, 10, 0, 1, 0);
            graphics.add_particle(p);
            if (lifetime > 1)
                survivors.push_back(p);
        }
        graphics.update_particles();
        ASSERT_EQ(graphics.particle_count(), static_cast<int>(survivors.size()));
        for (const particle* p : survivors)
            EXPECT_EQ(p->get_x(), 11);
        graphics.draw_particles();
    }
    destroy_bitmap(sprite);
}

TEST(ParticleList, NewerParticlesAreDrawnOverOlderOnes)
{
    Graphics graphics;
    BITMAP* older = create_bitmap(4, 4);
    BITMAP* newer = create_bitmap(4, 4);
    clear_to_color(older, makecol(255, 0, 0));
    clear_to_color(newer, makecol(0, 0, 255));
    // A lifetime of 255 fades by 1 a step, leaving the first drawing
    // nearly opaque.
    graphics.add_particle(255, 255, older, 20, 20, 0, 0);
    graphics.add_particle(255, 255, newer, 20, 20, 0, 0);
    graphics.update_particles();
    graphics.draw_particles();
    const int pixel = getpixel(graphics.get_buffer(), 21, 21);
    EXPECT_GT(getb(pixel), 240);
    EXPECT_LT(getr(pixel), 16);
    destroy_bitmap(older);
    destroy_bitmap(newer);
}

// Translucent sprites at every opacity, wholly inside the target, cut by
// each edge of its clipping rectangle and outside it, over pixels of many
// colours: the pixels the library's own translucent sprite gives.
TEST(Translucent, DrawsAsTheLibraryDoes)
{
    constexpr int SIDE = 40;
    constexpr int CLIP_LOW = 3;
    constexpr int CLIP_HIGH = 35;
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
                for (BITMAP* target : {ours, library}) {
                    set_clip_rect(target, 0, 0, SIDE - 1, SIDE - 1);
                    for (int y = 0; y < SIDE; ++y)
                        for (int x = 0; x < SIDE; ++x)
                            putpixel(target, x, y, (x * 7919 + y * 104729 + opacity * 31) & 0xffff);
                    set_clip_rect(target, CLIP_LOW, CLIP_LOW, CLIP_HIGH - 1, CLIP_HIGH - 1);
                }
                draw_translucent(ours, sprite, place[0], place[1], opacity);
                set_trans_blender(FULL_OPACITY, FULL_OPACITY, FULL_OPACITY, opacity);
                draw_trans_sprite(library, sprite, place[0], place[1]);
                for (int y = 0; y < SIDE; ++y)
                    for (int x = 0; x < SIDE; ++x)
                        ASSERT_EQ(_getpixel16(ours, x, y), _getpixel16(library, x, y))
                            << "at " << x << "," << y << ", opacity " << opacity << ", sprite at " << place[0]
                            << "," << place[1];
            }
    for (BITMAP* bitmap : {hilite, masked, ours, library})
        destroy_bitmap(bitmap);
}

}
