// The process entry: starts the libraries, creates the game object and the
// menu, and runs the title loop until the player quits.

#include <allegro.h>
#include <cstdio>

#include "Engine.h"
#include "Menus.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

constexpr const char* WINDOW_TITLE = "Discs";
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;

enum MainMenuEntry { MENU_PLAY, MENU_LAST_REPLAY, MENU_BEST_REPLAY, MENU_QUIT, MENU_ENTRIES };
constexpr int MENU_FIRST_Y = 150;
constexpr double MENU_SPREAD = 1.5;

using MenuEntries = char[MENU_ENTRIES][MENU_NAME_LENGTH];

void init()
{
    start_window(WINDOW_TITLE);
    FSOUND_Init(SOUND_MIX_RATE, SOUND_CHANNELS, 0);
}

// The main menu's entries, with the scores the two replay files hold now.
void fill_menu_entries(MenuEntries& menu_entries)
{
    std::snprintf(menu_entries[MENU_PLAY], MENU_NAME_LENGTH, "Play");
    std::snprintf(menu_entries[MENU_LAST_REPLAY], MENU_NAME_LENGTH, "Last Replay (Score %d)",
                  read_stored_score(LAST_REPLAY_FILE));
    std::snprintf(menu_entries[MENU_BEST_REPLAY], MENU_NAME_LENGTH, "Best Replay (Score %d)",
                  read_stored_score(BEST_REPLAY_FILE));
    std::snprintf(menu_entries[MENU_QUIT], MENU_NAME_LENGTH, "Quit");
}

// A game, then the end screen; what the player chose there. R plays back
// the game just stored before the title screen follows.
EndChoice play_and_ask(Engine& engine)
{
    int score = engine.play_game();
    EndChoice choice = engine.death(score);
    if (choice == EndChoice::WATCH_REPLAY)
        engine.show_replay(LAST_REPLAY_FILE);
    return choice;
}

// One pass of the title loop: the title screen, the menu and what was
// chosen there. False when the player quits.
bool title_pass(Engine& engine, Menus& menus)
{
    engine.intro();
    MenuEntries menu_entries;
    fill_menu_entries(menu_entries);
    switch (menus.do_menu(MENU_ENTRIES - 1, MENU_FIRST_Y, MENU_SPREAD, menu_entries, nullptr, nullptr)) {
    case MENU_PLAY:
        return play_and_ask(engine) != EndChoice::QUIT;
    case MENU_LAST_REPLAY:
        engine.show_replay(LAST_REPLAY_FILE);
        return true;
    case MENU_BEST_REPLAY:
        engine.show_replay(BEST_REPLAY_FILE);
        return true;
    default:
        return false;
    }
}

} // namespace

int main()
{
    init();
    Engine engine;
    Menus menus;
    while (title_pass(engine, menus)) {
    }
    return 0;
}
END_OF_MAIN()
