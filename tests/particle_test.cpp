/*
 * Checks how a particle fades, turns at its limits and expires, and how Graphics steps, removes
 * and draws a list of them. The fade and bounce tests pass a null sprite because they only update
 * a particle and read its values back; the list tests draw, so they need real bitmaps. An update
 * comes before each drawing, and its result tells whether the particle is still there to be drawn.
 */
#include <allegro.h>
#include <gtest/gtest.h>
#include <vector>

#include "pictures/graphics.h"
#include "pictures/particle.h"

namespace {

// Steps p until update() returns false, noting the opacity after each step before that. The
// starting opacity is therefore not in the result, and p has expired afterwards.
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
    // The step is the first opacity divided by the lifetime, rounded down, and the last update
    // draws nothing. So 255 over 34 gives steps of 7 and 33 draws, from 248 down to 255 - 33 * 7 =
    // 24.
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
        // A maximum x of -1 switches off the limits on y too: that case ends at 105 on both axes
        // with its velocity unchanged.
        p.set_limits(c.max_x, 0, 100, 0);
        ASSERT_TRUE(p.update());
        // The move comes before the check and is not clamped: from 100 at speed 5 the particle
        // stands at 105 and only its velocity turns. One already moving back keeps its direction,
        // or it would be sent out again.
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
    // Expiring neighbours catch a walk that steps over the particle after a removed one.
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
        // One step from 10 at speed 1; a skipped particle would stand at 10, one stepped twice at
        // 12.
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
    // This pixel lies under both sprites; drawn in the opposite order it would be nearly pure red.
    const int pixel = getpixel(graphics.get_buffer(), 21, 21);
    EXPECT_GT(getb(pixel), 240);
    EXPECT_LT(getr(pixel), 16);
    destroy_bitmap(older);
    destroy_bitmap(newer);
}

}
