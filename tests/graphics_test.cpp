#include <allegro.h>
#include <gtest/gtest.h>

#include "Globals.h"
#include "Graphics.h"

namespace {

// The time the frame service sees: `fake_now`, moved on by `fake_step` at
// every reading.
int fake_now = 0;
int fake_step = 0;

int fake_clock()
{
    const int reading = fake_now;
    fake_now += fake_step;
    return reading;
}

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 0;
        fake_step = 0;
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
        graphics.update();
    window_start += 1100;
    fake_now = window_start;
    graphics.update();
}

TEST_F(GraphicsTest, WindowsCloseOnTheDrivenClock)
{
    Graphics graphics(fake_clock);
    EXPECT_EQ(graphics.get_frames_last_second(), 60);
    EXPECT_EQ(graphics.get_delay(), 16);

    struct Window {
        int frames;
        int delay_after;
    };
    // The first window spans the pause before the first menu frame and
    // holds one frame; windows of delay 0 never wait, so a clock standing
    // still can run a thousand frames through them.
    const Window windows[] = {{1, 0}, {1001, 16}, {1, 0}, {1, 0}, {1, 0}, {1001, 4}};
    int window_start = 4000;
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
    fake_step = 1;
    fake_now = 300;
    Graphics graphics(fake_clock);

    int before = fake_now;
    graphics.update();
    const int first_update = fake_now - before;

    // A frame that took longer than the delay is not held back.
    fake_now += 100;
    before = fake_now;
    graphics.update();
    EXPECT_EQ(first_update, fake_now - before);

    // Straight after an update the next one waits until the clock reads the
    // previous end plus the delay, then takes one more reading as its end.
    const int previous_end = fake_now - 1;
    graphics.update();
    const int end = fake_now - 1;
    EXPECT_EQ(end - previous_end, graphics.get_delay() + 1);
}

TEST(GlobalsTest, OneInstanceOwnsTheFrameBuffer)
{
    Globals* globals = Globals::Instance();
    ASSERT_EQ(globals, Globals::Instance());
    BITMAP* buffer = globals->getGraphics()->get_buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->w, 640);
    EXPECT_EQ(buffer->h, 480);
    EXPECT_EQ(bitmap_color_depth(buffer), 16);
    EXPECT_EQ(globals->getSoundVolume(), 256);
    EXPECT_EQ(globals->getMusicVolume(), 128);
}

}
