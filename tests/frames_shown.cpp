// Shows frames in a real window (titled "Discs frames") and reads the
// window back from the X server after each: every pixel must be its frame
// pixel's colour, enlarged, however few rows the frame changed against the
// one before. What the end-to-end tests run on screens of every kind.
//   frames_shown SCALE
// Prints one line for the first frame that shows wrong and exits 1;
// exits 0 when every frame showed exactly.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <xalleg.h>

#include "pictures/screen.h"
#include "platform/window.h"

namespace {

struct Change {
    const char* what;
    std::function<void(BITMAP*)> draw;
};

int colour(int step)
{
    return makecol(40 * step % 256, 255 - 30 * step % 256, 70 * step % 256);
}

// Whole rows, single pixels at a row's far ends, runs close together and
// far apart, and a frame the same as the last.
std::vector<Change> changes()
{
    return {
        {"a first frame", [](BITMAP* f) {
             for (int y = 0; y < SCREEN_HEIGHT; ++y)
                 for (int x = 0; x < SCREEN_WIDTH; ++x)
                     putpixel(f, x, y, makecol(x % 256, y % 256, (x ^ y) % 256));
         }},
        {"the first row", [](BITMAP* f) { hline(f, 0, 0, SCREEN_WIDTH - 1, colour(1)); }},
        {"the last row", [](BITMAP* f) { hline(f, 0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, colour(2)); }},
        {"one pixel at a row's end", [](BITMAP* f) { putpixel(f, SCREEN_WIDTH - 1, 200, colour(3)); }},
        {"one pixel at a row's start", [](BITMAP* f) { putpixel(f, 0, 201, colour(4)); }},
        {"nothing", [](BITMAP*) {}},
        {"runs a few rows apart", [](BITMAP* f) {
             rectfill(f, 10, 100, 50, 102, colour(5));
             rectfill(f, 10, 106, 50, 107, colour(6));
         }},
        {"runs far apart", [](BITMAP* f) {
             rectfill(f, 300, 20, 320, 30, colour(7));
             rectfill(f, 100, 300, 620, 303, colour(8));
             rectfill(f, 0, 470, 5, 479, colour(9));
         }},
        {"a disc moved", [](BITMAP* f) {
             circlefill(f, 320, 240, 20, colour(0));
             circlefill(f, 326, 244, 20, colour(10));
         }},
    };
}

// The X server's pixel for each of the frame's: the library's own copy
// into the screen's depth, which the window's pixels are.
BITMAP* as_the_screen_has_it(BITMAP* frame)
{
    BITMAP* converted = create_bitmap_ex(bitmap_color_depth(screen), SCREEN_WIDTH, SCREEN_HEIGHT);
    blit(frame, converted, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    return converted;
}

bool shown_exactly(BITMAP* frame, int scale, const char* what)
{
    XLOCK();
    XSync(_xwin.display, False);
    XImage* shown = XGetImage(_xwin.display, _xwin.window, 0, 0, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale,
                              AllPlanes, ZPixmap);
    XUNLOCK();
    if (!shown) {
        std::printf("the window could not be read after %s\n", what);
        return false;
    }
    BITMAP* expected = as_the_screen_has_it(frame);
    // The pixel's bits beyond the screen's depth say nothing.
    const unsigned long depth_bits = (1UL << _xwin.window_depth) - 1;
    bool exact = true;
    for (int y = 0; exact && y < SCREEN_HEIGHT * scale; ++y)
        for (int x = 0; exact && x < SCREEN_WIDTH * scale; ++x) {
            const unsigned long want = static_cast<unsigned long>(getpixel(expected, x / scale, y / scale));
            const unsigned long got = XGetPixel(shown, x, y) & depth_bits;
            if (got != want) {
                std::printf("after %s the window's pixel %d,%d is %#lx, not %#lx\n", what, x, y, got, want);
                exact = false;
            }
        }
    destroy_bitmap(expected);
    XDestroyImage(shown);
    return exact;
}

} // namespace

int main(int argc, char** argv)
{
    const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
    start_window("Discs frames", WindowSetup{scale, false});
    BITMAP* frame = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    clear_bitmap(frame);
    for (const Change& change : changes()) {
        change.draw(frame);
        present_frame(frame);
        if (!shown_exactly(frame, scale, change.what))
            return 1;
    }
    destroy_bitmap(frame);
    return 0;
}
