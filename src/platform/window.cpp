#include "platform/window.h"

#include <allegro.h>
#include <cstdio>
#include <jpgalleg.h>

#include "Screen.h"
#include "platform/fatal.h"
#include "platform/interruptions.h"
#include "platform/window_identity.h"

namespace {

// Without a window there is nothing to play in; say why instead of running
// on into a crash.
[[noreturn]] void no_window()
{
    char message[256];
    std::snprintf(message, sizeof(message), "Could not set a %dx%d window: %s", SCREEN_WIDTH, SCREEN_HEIGHT,
                  allegro_error[0] ? allegro_error : "no display could be opened");
    fatal(message);
}

int start_library()
{
    return install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
}

} // namespace

void start_window(const char* title)
{
    name_window_for_desktop();
    if (start_library_keeping_signals(start_library) != 0)
        no_window();
    set_color_depth(COLOUR_DEPTH);
    install_timer();
    install_keyboard();
    set_window_title(title);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) != 0)
        no_window();
    watch_window();
    jpgalleg_init();
}

void start_headless()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(COLOUR_DEPTH);
    jpgalleg_init();
}

void present_frame(BITMAP* frame)
{
    if (screen && !window_gone())
        blit(frame, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
}
