// The process entry: starts the libraries, creates the game object and the
// menu, and runs the title loop until the player quits.

#include <allegro.h>
#include <cstdio>
#include <jpgalleg.h>

#include "Engine.h"
#include "Menus.h"
#include "platform/fatal.h"
#include "platform/sound.h"

Engine* g_my_Engine = nullptr;
Menus* g_my_menus = nullptr;

namespace {

constexpr int COLOUR_DEPTH = 16;
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;

enum MainMenuEntry { MENU_PLAY, MENU_LAST_REPLAY, MENU_BEST_REPLAY, MENU_QUIT, MENU_ENTRIES };
constexpr int MENU_FIRST_Y = 150;
constexpr double MENU_SPREAD = 1.5;

// Without a window there is nothing to play in; say why instead of running
// on into a crash.
[[noreturn]] void no_window()
{
    char message[256];
    std::snprintf(message, sizeof(message), "Could not set a 640x480 window: %s",
                  allegro_error[0] ? allegro_error : "no display could be opened");
    fatal(message);
}

// The main menu's entries, with the scores the two replay files hold now.
void fill_menu_entries(char (&menu_entries)[MENU_ENTRIES][MENU_NAME_LENGTH])
{
    std::snprintf(menu_entries[MENU_PLAY], MENU_NAME_LENGTH, "Play");
    std::snprintf(menu_entries[MENU_LAST_REPLAY], MENU_NAME_LENGTH, "Last Replay (Score %d)",
                  read_stored_score(LAST_REPLAY_FILE));
    std::snprintf(menu_entries[MENU_BEST_REPLAY], MENU_NAME_LENGTH, "Best Replay (Score %d)",
                  read_stored_score(BEST_REPLAY_FILE));
    std::snprintf(menu_entries[MENU_QUIT], MENU_NAME_LENGTH, "Quit");
}

// A game, then the end screen. R there plays back the game just stored
// before the loop goes on to the title screen.
int play_and_ask()
{
    int score = g_my_Engine->play_game();
    int playagain = g_my_Engine->death(score);
    if (playagain != 0 && g_my_Engine->REPLAY)
        g_my_Engine->show_replay(LAST_REPLAY_FILE);
    return playagain;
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
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) != 0)
        no_window();
    FSOUND_Init(SOUND_MIX_RATE, SOUND_CHANNELS, 0);
    jpgalleg_init();
}

int main()
{
    init();
    g_my_Engine = new Engine;
    g_my_menus = new Menus;
    char menu_entries[MENU_ENTRIES][MENU_NAME_LENGTH];
    int playagain = 1;
    while (playagain != 0) {
        g_my_Engine->intro();
        fill_menu_entries(menu_entries);
        int choice = g_my_menus->do_menu(MENU_ENTRIES - 1, MENU_FIRST_Y, MENU_SPREAD, menu_entries, nullptr, nullptr);
        switch (choice) {
        case MENU_PLAY:
            playagain = play_and_ask();
            break;
        case MENU_LAST_REPLAY:
            g_my_Engine->show_replay(LAST_REPLAY_FILE);
            break;
        case MENU_BEST_REPLAY:
            g_my_Engine->show_replay(BEST_REPLAY_FILE);
            break;
        default:
            playagain = 0;
            break;
        }
    }
    return 0;
}
END_OF_MAIN()
