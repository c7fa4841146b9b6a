// The process entry: reads the command line, finds the player's data folder
// (moving a build tree's old replay files into it), starts the libraries,
// creates the game object and the menu, and runs the screens
// (screens/screens.h) from the title until the player quits, or plays the
// one replay file the command line names.

#include <allegro.h>
#include <cstdio>
#include <string>
#include <vector>

#include "Assets.h"
#include "CommandLine.h"
#include "Engine.h"
#include "Menus.h"
#include "ReplayChecks.h"
#include "Options.h"
#include "Settings.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "screens/screens.h"

namespace {

constexpr const char* WINDOW_TITLE = "Discs";
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;

// The window opens at the scale the command line asks for, else at the
// one remembered; a scale asked for is remembered once the window has
// taken it.
void init(const Options& options, const DataFolder& data_folder)
{
    std::vector<std::string> moved;
    const DataFolder folder = open_settings_folder(data_folder, moved);
    for (const std::string& line : moved)
        std::printf("%s\n", line.c_str());
    Settings settings = load_settings(folder);
    const int asked = options.scale != FITTING_SCALE ? options.scale : settings.scale;
    const int scale = start_window(WINDOW_TITLE, WindowSetup{asked, options.full_screen});
    if (options.scale != FITTING_SCALE && scale == options.scale && settings.scale != scale) {
        settings.scale = scale;
        store_settings(folder, settings);
    }
    FSOUND_Init(SOUND_MIX_RATE, SOUND_CHANNELS);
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
int play_file(Screens& screens, const char* file)
{
    const ReplayCheck check = screens.checks.check(file);
    run_screens(screens.playback.begin_file(file));
    if (check.playable())
        return 0;
    std::fprintf(stderr, "%s: %s: %s\n", game_manual().program, file, replay_file_problem(file, check).c_str());
    return EXIT_CANNOT_PLAY;
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    if (answered_help_or_version(argc, argv, game_manual(), status))
        return status;
    Options options;
    std::string problem;
    if (!parse_options(argc, argv, options, problem))
        return bad_command_line(game_manual().program, problem);
    const DataFolder folder = open_data_folder();
    ReplayStore replays = player_replays(folder);
    init(options, folder);
    Engine engine;
    engine.replays = replays;
    ReplayChecks checks([](const std::string& file) { return check_replay_file(file.c_str()); });
    if (!options.replay.empty()) {
        Screens screens(engine, nullptr, checks, Screens::Session::ONE_FILE);
        return play_file(screens, options.replay.c_str());
    }
    Menus menus;
    Screens screens(engine, &menus, checks, Screens::Session::TITLE_LOOP);
    run_screens(screens.title.begin());
    return 0;
}
END_OF_MAIN()
