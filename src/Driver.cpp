// The process entry: reads the command line, finds the player's data folder
// (moving a build tree's old replay files into it), starts the libraries,
// creates the game object and the menu, and runs the title loop until the
// player quits.

#include <allegro.h>
#include <cstdio>
#include <string>

#include "Assets.h"
#include "CommandLine.h"
#include "Engine.h"
#include "Menus.h"
#include "Options.h"
#include "Settings.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

constexpr const char* PROGRAM = "discs";
constexpr const char* USAGE =
    "usage: discs [--scale N] [--fullscreen] | --help | --version\n"
    "\n"
    "Steer the pointer with the mouse and keep it clear of the discs for as long\n"
    "as you can. Every game is kept as a replay in the player's data folder,\n"
    "$XDG_DATA_HOME/discs (~/.local/share/discs when XDG_DATA_HOME is not set).\n"
    "\n"
    "  --scale N     show the game N times its size, and remember it; without\n"
    "                it, at the largest size the screen has room for\n"
    "  --fullscreen  fill the screen (F11 switches between window and screen)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n";
constexpr const char* WINDOW_TITLE = "Discs";
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;

enum MainMenuEntry { MENU_PLAY, MENU_LAST_REPLAY, MENU_BEST_REPLAY, MENU_QUIT, MENU_ENTRIES };
constexpr int MENU_FIRST_Y = 150;
constexpr double MENU_SPREAD = 1.5;

using MenuEntries = char[MENU_ENTRIES][MENU_NAME_LENGTH];

// The window opens at the scale the command line asks for, else at the
// one remembered; a scale asked for is remembered once the window has
// taken it.
void init(const Options& options, const DataFolder& folder)
{
    Settings settings = load_settings(folder);
    const int asked = options.scale != FITTING_SCALE ? options.scale : settings.scale;
    const int scale = start_window(WINDOW_TITLE, WindowSetup{asked, options.full_screen});
    if (options.scale != FITTING_SCALE && scale == options.scale && settings.scale != scale) {
        settings.scale = scale;
        store_settings(folder, settings);
    }
    FSOUND_Init(SOUND_MIX_RATE, SOUND_CHANNELS, 0);
}

// The main menu's entries, with the scores the two replay files hold now.
void fill_menu_entries(MenuEntries& menu_entries, const ReplayStore& replays)
{
    std::snprintf(menu_entries[MENU_PLAY], MENU_NAME_LENGTH, "Play");
    std::snprintf(menu_entries[MENU_LAST_REPLAY], MENU_NAME_LENGTH, "Last Replay (Score %d)",
                  read_stored_score(replays.last_replay().c_str()));
    std::snprintf(menu_entries[MENU_BEST_REPLAY], MENU_NAME_LENGTH, "Best Replay (Score %d)",
                  read_stored_score(replays.best_replay().c_str()));
    std::snprintf(menu_entries[MENU_QUIT], MENU_NAME_LENGTH, "Quit");
}

// A game, then the end screen; what the player chose there. R plays back
// the game just stored before the title screen follows.
EndChoice play_and_ask(Engine& engine)
{
    int score = engine.play_game();
    EndChoice choice = engine.death(score);
    if (choice == EndChoice::WATCH_REPLAY)
        engine.show_replay(engine.replays.last_replay().c_str());
    return choice;
}

// One pass of the title loop: the title screen, the menu and what was
// chosen there. False when the player quits.
bool title_pass(Engine& engine, Menus& menus)
{
    engine.intro();
    MenuEntries menu_entries;
    fill_menu_entries(menu_entries, engine.replays);
    switch (menus.do_menu(MENU_ENTRIES - 1, MENU_FIRST_Y, MENU_SPREAD, menu_entries, nullptr, nullptr)) {
    case MENU_PLAY:
        return play_and_ask(engine) != EndChoice::QUIT;
    case MENU_LAST_REPLAY:
        engine.show_replay(engine.replays.last_replay().c_str());
        return true;
    case MENU_BEST_REPLAY:
        engine.show_replay(engine.replays.best_replay().c_str());
        return true;
    default:
        return false;
    }
}

// The player's replay files. A game run from its build tree kept them in
// that folder before; the first start moves them into the data folder.
ReplayStore player_replays(const DataFolder& folder)
{
    ReplayStore replays(folder);
    if (assets_beside_program())
        for (const std::string& line : replays.take_over_old_files(program_folder()))
            std::printf("%s\n", line.c_str());
    return replays;
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    if (answered_help_or_version(argc, argv, PROGRAM, USAGE, status))
        return status;
    Options options;
    std::string problem;
    if (!parse_options(argc, argv, options, problem))
        return bad_command_line(std::string(PROGRAM) + ": " + problem, USAGE);
    const DataFolder folder = open_data_folder();
    ReplayStore replays = player_replays(folder);
    init(options, folder);
    Engine engine;
    engine.replays = replays;
    Menus menus;
    while (title_pass(engine, menus)) {
    }
    return 0;
}
END_OF_MAIN()
