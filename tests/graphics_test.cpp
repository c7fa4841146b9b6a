#include <allegro.h>
#include <gtest/gtest.h>

#include "pictures/globals.h"
#include "pictures/graphics.h"
#include "pictures/screen.h"
#include "platform/window.h"

namespace {

// The time the screens' loop hands the frame service.
int fake_now = 0;

// A wait on the driven clock: it stands at the deadline afterwards.
void fake_wait(int tick)
{
    if (fake_now < tick)
        fake_now = tick;
}

// One menu frame as the screens' loop runs it on the driven clock: drawn,
// shown, its delay waited, and the next one begun.
void menu_frame(Graphics& graphics)
{
    graphics.update(fake_now);
    fake_wait(graphics.next_frame_due());
    graphics.begin_frame(fake_now);
}

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 0;
    }
};

TEST(GraphicsDelay, CorrectionFollowsTheFrameRateAndIsDampedFromTheSixthWindow)
{
    struct Case {
        int frames;
        int change_early;
        int change_late;
    };
    const Case cases[] = {
        {1, -984, -246}, {31, -16, -4}, {50, -4, -1}, {62, 0, 0},
        {63, 1, 0},      {100, 6, 1},   {1001, 16, 4}, {5000, 16, 4},
    };
    // Far enough from 0 that no change is clamped.
    const int base = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(Graphics::corrected_delay(base, c.frames, 1) - base, c.change_early);
        EXPECT_EQ(Graphics::corrected_delay(base, c.frames, 5) - base, c.change_early);
        EXPECT_EQ(Graphics::corrected_delay(base, c.frames, 6) - base, c.change_late);
    }
    EXPECT_EQ(Graphics::corrected_delay(10, 31, 1), 0);
}

// Runs one measuring window of `frames` frames: all but the last at the
// latest time that still lies inside it, the last one far enough past it
// that the corrected delay does not hold the clock that stands still.
void run_window(Graphics& graphics, int& window_start, int frames)
{
    fake_now = window_start + 1000;
    for (int i = 1; i < frames; ++i)
        menu_frame(graphics);
    window_start += 1100;
    fake_now = window_start;
    menu_frame(graphics);
}

TEST_F(GraphicsTest, WindowsCloseOnTheDrivenClock)
{
    Graphics graphics;
    EXPECT_EQ(graphics.get_frames_last_second(), 60);
    EXPECT_EQ(graphics.get_delay(), 16);

    struct Window {
        int frames;
        int delay_after;
    };
    // The first window holds one frame, as a second of a menu that drew only
    // one would; windows of delay 0 never wait, so a clock standing still
    // can run a thousand frames through them.
    const Window windows[] = {{1, 0}, {1001, 16}, {1, 0}, {1, 0}, {1, 0}, {1001, 4}};
    int window_start = 4000;
    fake_now = window_start;
    graphics.resume_measuring(fake_now);
    int window = 0;
    for (const Window& w : windows) {
        SCOPED_TRACE(++window);
        run_window(graphics, window_start, w.frames);
        EXPECT_EQ(graphics.get_frames_last_second(), w.frames);
        EXPECT_EQ(graphics.get_delay(), w.delay_after);
    }
}

TEST_F(GraphicsTest, WaitsFromTheEndOfThePreviousUpdate)
{
    fake_now = 300;
    Graphics graphics;
    menu_frame(graphics);

    // A frame that took longer than the delay is not held back.
    fake_now += 100;
    const int late = fake_now;
    menu_frame(graphics);
    EXPECT_EQ(fake_now, late);

    // Straight after an update the next one waits until the previous end
    // plus the delay.
    menu_frame(graphics);
    EXPECT_EQ(fake_now, late + graphics.get_delay());
}

// The time the menu was not shown (the title screen, a game) is not counted:
// the first second after it measures menu frames only, so the delay stays
// where it settled instead of dropping to 0 and letting the menu race.
TEST_F(GraphicsTest, AWindowOpensAfreshWhenTheMenuIsShownAgain)
{
    Graphics graphics;
    fake_now = 5000;
    graphics.resume_measuring(fake_now);
    const int settled = graphics.get_delay();
    while (graphics.get_frames_last_second() == 60)
        menu_frame(graphics);
    EXPECT_NEAR(graphics.get_frames_last_second(), 1000 / settled, 5);
    EXPECT_NEAR(graphics.get_delay(), settled, 1);
}

TEST(GlobalsTest, OneInstanceOwnsTheFrameBuffer)
{
    Globals* globals = Globals::Instance();
    ASSERT_EQ(globals, Globals::Instance());
    BITMAP* buffer = globals->getGraphics()->get_buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->w, SCREEN_WIDTH);
    EXPECT_EQ(buffer->h, SCREEN_HEIGHT);
    EXPECT_EQ(bitmap_color_depth(buffer), COLOUR_DEPTH);
}

}
