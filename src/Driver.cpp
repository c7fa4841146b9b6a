// The process entry: starts the libraries, creates the game object and runs
// the title loop until the player quits.

#include <allegro.h>
#include <cstdio>
#include <jpgalleg.h>

#include "Engine.h"
#include "platform/fatal.h"
#include "platform/sound.h"

Engine* g_my_Engine = nullptr;

namespace {

constexpr int COLOUR_DEPTH = 16;
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;

// Without a window there is nothing to play in; say why instead of running
// on into a crash.
[[noreturn]] void no_window()
{
    char message[256];
    std::snprintf(message, sizeof(message), "Could not set a 640x480 window: %s",
                  allegro_error[0] ? allegro_error : "no display could be opened");
    fatal(message);
}

} // namespace

void init()
{
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0)
        no_window();
    set_color_depth(COLOUR_DEPTH);
    install_timer();
    install_keyboard();
    set_window_title("Discs");
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, FIELD_WIDTH, FIELD_HEIGHT, 0, 0) != 0)
        no_window();
    FSOUND_Init(SOUND_MIX_RATE, SOUND_CHANNELS, 0);
    jpgalleg_init();
}

int main()
{
    init();
    g_my_Engine = new Engine;
    int playagain = 1;
    while (playagain != 0) {
        g_my_Engine->intro();
        int score = g_my_Engine->play_game();
        playagain = g_my_Engine->death(score);
    }
    return 0;
}
END_OF_MAIN()
