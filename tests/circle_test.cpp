/*
 * Pins down how a Circle moves, steers and meets the pointer, with hand-worked numbers. A disc is
 * built from its kind, position, side and two velocities, and is then seen only through its edges
 * and testCollide, so a velocity is read as the distance one update moves the disc. The exact
 * values cover rounding, speed limits and int overflow.
 */
#include <climits>
#include <gtest/gtest.h>

#include "rules/circle.h"

namespace {

struct HitCase {
    int size, x, y;       // the disc
    int px, py;           // the 20x20 pointer
    int expected;
    const char* why;
};

TEST(CircleHitTest, BoxesShrunkToEightyPercent)
{
    // The margin taken off each end is about a tenth of the side: 2 for sides 20, 21 and 25, 3 for
    // 26, 4 for 36, 5 for 46 and 49. The pointer loses 2, so px 116 gives 118..134. Edges that
    // touch count as a hit.
    const HitCase cases[] = {
        {20, 100, 100, 116, 100, 1, "disc box 102..118 meets pointer box 118..134 at x 118"},
        {20, 100, 100, 117, 100, 0, "one pixel apart"},
        {20, 100, 100, 100, 116, 1, "shared edge vertically"},
        {20, 100, 100, 100, 117, 0, "one pixel apart vertically"},
        {20, 100, 100, 100, 300, 0, "overlap on x only"},
        {20, 100, 100, 300, 100, 0, "overlap on y only"},
        {21, 100, 100, 117, 100, 1, "side 21: box reaches itsX + 19"},
        {25, 100, 100, 121, 100, 1, "side 25: box reaches itsX + 23"},
        {26, 100, 100, 80, 100, 0, "side 26: box starts at itsX + 3, pointer box ends at 98"},
        {26, 100, 100, 85, 100, 1, "side 26: pointer box 87..103 meets 103"},
        {36, 100, 100, 130, 100, 1, "side 36: box 104..132 meets pointer box at 132"},
        {36, 100, 100, 131, 100, 0, "side 36: one past"},
        {46, 100, 100, 139, 100, 1, "side 46: box ends at itsX + 41"},
        {46, 100, 100, 140, 100, 0, "side 46: one past"},
        {49, 100, 100, 142, 100, 1, "side 49: box ends at itsX + 44"},
        {49, 100, 100, 143, 100, 0, "side 49: one past"},
    };
    for (const HitCase& c : cases) {
        Circle disc(AI_STRAIGHT, c.x, c.y, c.size, 0, 0);
        EXPECT_EQ(disc.testCollide(c.px, c.py, 20), c.expected) << c.why;
    }
}

TEST(CircleLean, ChaserSwingsWithinTen)
{
    struct {
        int ai, xvel, px;
        int expected_xvel;
    } cases[] = {
        {AI_CHASER, 0, 100, 1},      // x equal to itsX counts as "not left of it"
        {AI_CHASER, 0, 99, -1},
        {AI_CHASER, 10, 200, 10},    // held at the limit it is pushed toward
        {AI_CHASER, -10, 0, -10},
        {AI_CHASER, 15, 200, 10},    // beyond the limit from a file: clamped when pushed up
        {AI_CHASER, 15, 0, 14},      // and lowered one step when pushed down
        {AI_CHASER, -15, 0, -10},
        {AI_STRAIGHT, 15, 200, 15},  // a straight disc never steers
    };
    for (const auto& c : cases) {
        Circle disc(c.ai, 100, 100, 20, c.xvel, 0);
        // lean has to come before update: it changes xvel, and update adds the new xvel to 100.
        // With xvel 15 and px 0 only the lower limit applies, so the result is 14, not 10.
        disc.lean(c.px, 100);
        disc.update();
        EXPECT_EQ(disc.getLeft() - 100, c.expected_xvel) << "ai " << c.ai << " xvel " << c.xvel << " px " << c.px;
    }
}

TEST(CircleMove, UpdateAndBounceStepBack)
{
    Circle disc(AI_STRAIGHT, 100, 200, 30, 7, -3);
    disc.update();
    EXPECT_EQ(disc.getLeft(), 107);
    EXPECT_EQ(disc.getTop(), 197);
    EXPECT_EQ(disc.getRight(), 137);
    EXPECT_EQ(disc.getBottom(), 227);
    // Each call takes back the last step on one axis: 107 returns to 100, then 197 to 200.
    disc.collide(COLLIDE_HORIZONTAL);
    disc.collide(COLLIDE_VERTICAL);
    EXPECT_EQ(disc.getLeft(), 100);
    EXPECT_EQ(disc.getTop(), 200);

    Circle still(AI_STRAIGHT, 50, 60, 20, 0, 0);
    still.collide(COLLIDE_HORIZONTAL);
    still.collide(COLLIDE_VERTICAL);
    EXPECT_EQ(still.getLeft(), 50);
    EXPECT_EQ(still.getTop(), 60);
}

TEST(CircleMove, ExtremeValuesWrapAround)
{
    // x plus side is 2 * INT_MAX, which wraps to -2, as x does after update; y becomes 2 *
    // INT_MIN, which wraps to 0. Signed overflow is undefined in C++, so these values need
    // arithmetic that is made to wrap.
    Circle disc(AI_CHASER, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    EXPECT_EQ(disc.getRight(), -2);
    disc.update();
    EXPECT_EQ(disc.getLeft(), -2);
    EXPECT_EQ(disc.getTop(), 0);
    disc.collide(COLLIDE_VERTICAL); // -INT_MIN wraps to INT_MIN
    EXPECT_EQ(disc.getTop(), INT_MIN);
    disc.lean(0, 0);
    EXPECT_EQ(disc.testCollide(0, 0, 20), 0);
}

} // namespace
