#include "platform/window.h"

#include <allegro.h>
#include <cstdio>
#include <vector>
#include <jpgalleg.h>
#include <sys/shm.h>
#include <xalleg.h>

#include "platform/desktop.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/interruptions.h"
#include "platform/scaling.h"
#include "platform/server_scaling.h"
#include "platform/window_events.h"
#include "platform/window_identity.h"
#include "rules/field.h"

namespace {

// The window as it is now. The last frame is kept so that a switch can
// show it again, and so that of a new frame only the rows that differ from
// it need be sent while the window shows it as it is; the picture is it
// enlarged, at the screen's depth, where the X server does not enlarge it.
struct Window {
    Desktop desktop;
    int screen_depth = COLOUR_DEPTH;
    int window_scale = 1;
    bool full_screen = false;
    bool full_screen_refused = false;
    int scale = 1;
    int left = 0;
    int top = 0;
    BITMAP* last_frame = nullptr;
    // Whether the window shows the last frame: not after a switch.
    bool shows_last_frame = false;
    BITMAP* picture = nullptr;
};
Window window;

// Without a window there is nothing to play in; say why instead of running
// on into a crash.
[[noreturn]] void no_window(PixelSize size)
{
    char message[256];
    std::snprintf(message, sizeof(message), "Could not set a %dx%d window: %s", size.width, size.height,
                  allegro_error[0] ? allegro_error : "no display could be opened");
    fatal(message);
}

int start_library()
{
    return install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
}

// A window manager's full screen is the game's own window at the screen's
// size (platform/desktop.h); without one, the library's full screen.
int graphics_driver(bool full_screen)
{
    return full_screen && !window.desktop.managed_full_screen ? GFX_AUTODETECT_FULLSCREEN
                                                              : GFX_AUTODETECT_WINDOWED;
}

// The library marks the shared memory of its window's picture for removal
// only when it closes the window, so a game that is killed or crashes
// would leave it behind until the machine restarts. Marked now, it goes as
// soon as the game and the X server let go of it, however the game ends.
void free_library_picture_when_done()
{
    if (_xwin.use_shm)
        shmctl(_xwin.shminfo.shmid, IPC_RMID, nullptr);
}

bool set_mode(bool full_screen)
{
    const int scale = full_screen ? largest_scale(window.desktop.screen) : window.window_scale;
    const PixelSize picture = scaled_picture(scale);
    const PixelSize mode = full_screen ? window.desktop.screen : picture;
    const bool managed = window.desktop.managed_full_screen;
    if (managed && window.full_screen && !full_screen)
        ask_for_full_screen(false);
    set_color_depth(window.screen_depth);
    const int result = [&] {
        WindowReplaced replaced;
        return set_gfx_mode(graphics_driver(full_screen), mode.width, mode.height, 0, 0);
    }();
    set_color_depth(COLOUR_DEPTH);
    if (result != 0)
        return false;
    free_library_picture_when_done();
    if (managed && full_screen)
        ask_for_full_screen(true);
    clear_bitmap(screen);
    window.shows_last_frame = false;
    window.full_screen = full_screen;
    window.scale = scale;
    window.left = (SCREEN_W - picture.width) / 2;
    window.top = (SCREEN_H - picture.height) / 2;
    destroy_bitmap(window.picture);
    window.picture = start_server_scaling(scale, window.left, window.top)
                         ? nullptr
                         : create_bitmap_ex(window.screen_depth, picture.width, picture.height);
    set_pointer_area(scale, window.left, window.top);
    return true;
}

// The library leaves a copy to the screen in Xlib's queue until its input
// thread next syncs, up to 10 ms later, and that sync holds the display
// while the X server works through the copy. Sent at once, the frame
// reaches the X server when it is shown and is done with before the next
// sync.
void show_enlarged_here(BITMAP* frame, const std::vector<Rows>& changed)
{
    const int scale = window.scale;
    for (const Rows& rows : changed) {
        enlarge(frame, window.picture, scale, rows);
        blit(window.picture, screen, 0, rows.top * scale, window.left, window.top + rows.top * scale,
             window.picture->w, rows.count * scale);
    }
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
}

// Those rows of the last frame, enlarged by the X server where it can.
void show_rows(const std::vector<Rows>& changed)
{
    if (server_scaling())
        show_scaled_by_server(window.last_frame, changed);
    else
        show_enlarged_here(window.last_frame, changed);
}

void show_last_frame()
{
    show_rows({Rows{0, SCREEN_HEIGHT}});
    window.shows_last_frame = true;
}

// A full screen refused is said once; the failed attempt closed the
// window, which opens again as it was.
void refuse_full_screen()
{
    char message[256];
    std::snprintf(message, sizeof(message), "Full screen is not available here (%s); the game stays in its window.",
                  allegro_error[0] ? allegro_error : "the display refused it");
    notice(message);
    window.full_screen_refused = true;
    if (!set_mode(false))
        no_window(scaled_picture(window.window_scale));
}

void go_full_screen()
{
    if (!window.full_screen_refused && !set_mode(true))
        refuse_full_screen();
}

int window_scale_for(int asked)
{
    const int fitting = largest_scale(window.desktop.room);
    if (asked == FITTING_SCALE)
        return fitting;
    if (asked <= fitting)
        return asked;
    const PixelSize refused = scaled_picture(asked);
    char message[256];
    std::snprintf(message, sizeof(message),
                  "A %dx window (%dx%d) does not fit the %dx%d this screen has room for; the window opens at %dx.",
                  asked, refused.width, refused.height, window.desktop.room.width, window.desktop.room.height,
                  fitting);
    notice(message);
    return fitting;
}

} // namespace

int start_window(const char* title, const WindowSetup& setup)
{
    name_window_for_desktop();
    if (start_library_keeping_signals(start_library) != 0)
        no_window(scaled_picture(1));
    // No timer of the library's: the game paces itself on the clock, and
    // the X keyboard leaves key repeat to the X server. Installed, its
    // thread would wake 36 times a second for nothing.
    start_keyboard();
    set_window_title(title);
    introduce_window(title);
    window.desktop = find_desktop();
    // On the usual desktop the screen takes its depth, so that the picture
    // goes to the X server as it is; on others the library converts.
    if (desktop_color_depth() == DESKTOP_DEPTH)
        window.screen_depth = DESKTOP_DEPTH;
    window.window_scale = window_scale_for(setup.scale);
    if (!set_mode(false))
        no_window(scaled_picture(window.window_scale));
    watch_window();
    watch_server_scaling_errors();
    hold_library_input_thread();
    window.last_frame = create_bitmap_ex(COLOUR_DEPTH, SCREEN_WIDTH, SCREEN_HEIGHT);
    clear_bitmap(window.last_frame);
    if (setup.full_screen)
        go_full_screen();
    jpgalleg_init();
    return window.window_scale;
}

void start_headless()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(COLOUR_DEPTH);
    jpgalleg_init();
}

void follow_window_requests()
{
    if (!screen)
        return;
    const bool switched = take_full_screen_request();
    if (switched && window.full_screen) {
        if (!set_mode(false))
            no_window(scaled_picture(window.window_scale));
    } else if (switched) {
        go_full_screen();
    }
    if (switched)
        show_last_frame();
}

void present_frame(BITMAP* frame)
{
    if (!screen)
        return;
    follow_window_requests();
    const std::vector<Rows> changed = copy_changed_rows(frame, window.last_frame);
    if (window.shows_last_frame)
        show_rows(changed);
    else
        show_last_frame();
}

void copy_last_frame(BITMAP* target)
{
    if (window.last_frame)
        blit(window.last_frame, target, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
}
