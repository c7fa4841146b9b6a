// The process entry: reads the command line, finds the player's data folder
// (moving a build tree's old replay files into it), starts the libraries,
// creates the game object and the menu, and runs the title loop until the
// player quits, or plays the one replay file the command line names.

#include <allegro.h>
#include <cstdio>
#include <string>

#include "Assets.h"
#include "CommandLine.h"
#include "Engine.h"
#include "Menus.h"
#include "Options.h"
#include "Settings.h"
#include "platform/interruptions.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

constexpr const char* PROGRAM = "discs";
constexpr const char* USAGE =
    "usage: discs [--scale N] [--fullscreen] [FILE] | --help | --version\n"
    "\n"
    "Steer the pointer with the mouse and keep it clear of the discs for as long\n"
    "as you can. Every game is kept as a replay in the player's data folder,\n"
    "$XDG_DATA_HOME/discs (~/.local/share/discs when XDG_DATA_HOME is not set).\n"
    "With FILE, plays that replay file once and ends; Escape ends it sooner.\n"
    "\n"
    "  --scale N     show the game N times its size, and remember it; without\n"
    "                it, at the largest size the screen has room for\n"
    "  --fullscreen  fill the screen (F11 switches between window and screen)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n";
constexpr const char* WINDOW_TITLE = "Discs";
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;
// discs FILE with a file that cannot be played.
constexpr int EXIT_CANNOT_PLAY = 2;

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

// A replay's entry: the file's stored score, marked when the file does not
// play back to it or cannot be played at all.
void fill_replay_entry(char (&entry)[MENU_NAME_LENGTH], const char* title, const std::string& file)
{
    ReplayCheck check = check_replay_file(file.c_str());
    const char* mark = check.outcome == ReplayCheck::Outcome::UNKNOWN_KIND ? ", unplayable"
                       : check.verified()                                  ? ""
                                                                           : ", unverified";
    std::snprintf(entry, MENU_NAME_LENGTH, "%s (Score %d%s)", title, check.stored_score, mark);
}

// The main menu's entries, with what the two replay files hold now.
void fill_menu_entries(Engine& engine, MenuEntries& menu_entries)
{
    std::snprintf(menu_entries[MENU_PLAY], MENU_NAME_LENGTH, "Play");
    fill_replay_entry(menu_entries[MENU_LAST_REPLAY], "Last Replay", engine.replays.last_replay());
    fill_replay_entry(menu_entries[MENU_BEST_REPLAY], "Best Replay", engine.replays.best_replay());
    std::snprintf(menu_entries[MENU_QUIT], MENU_NAME_LENGTH, "Quit");
}

// A game, then the end screen; false when the player quits. R plays back
// the game just played before the title screen follows. A game the player
// left goes straight back to the title screen.
bool play_and_ask(Engine& engine)
{
    int score = engine.play_game();
    if (engine.left_early)
        return true;
    EndChoice choice = engine.death(score);
    if (choice == EndChoice::WATCH_REPLAY)
        engine.watch_recording();
    return choice != EndChoice::QUIT;
}

// One pass of the title loop: the title screen, the menu and what was
// chosen there. False when the player quits.
bool title_pass(Engine& engine, Menus& menus)
{
    engine.intro();
    if (quit_requested())
        return false;
    MenuEntries menu_entries;
    fill_menu_entries(engine, menu_entries);
    switch (menus.do_menu(MENU_ENTRIES - 1, MENU_FIRST_Y, MENU_SPREAD, menu_entries, nullptr, nullptr)) {
    case MENU_PLAY:
        return play_and_ask(engine);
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

// discs FILE: the file played once; a file that cannot be played is also
// named on standard error, for a start from a terminal.
int play_file(Engine& engine, const char* file)
{
    ReplayCheck check = engine.show_replay(file);
    if (check.playable())
        return 0;
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, file, check.problem().c_str());
    return EXIT_CANNOT_PLAY;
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
    if (!options.replay.empty())
        return play_file(engine, options.replay.c_str());
    Menus menus;
    while (title_pass(engine, menus) && !quit_requested()) {
    }
    return 0;
}
END_OF_MAIN()
