// The process entry: reads the command line, finds the player's data folder
// (moving a build tree's old replay files into it), starts the libraries,
// creates the game object and the menu, and runs the screens
// (screens/screens.h) from the title until the player quits, or plays the
// one replay file the command line names, or races it.

#include <allegro.h>
#include <cstdio>
#include <string>
#include <vector>

#include "pictures/assets.h"
#include "system/command_line.h"
#include "rules/engine.h"
#include "screens/menus.h"
#include "files/fetched_run.h"
#include "files/replay_checks.h"
#include "files/replay_file.h"
#include "game/options.h"
#include "files/settings.h"
#include "platform/board_client.h"
#include "platform/interruptions.h"
#include "system/clock.h"
#include "system/paths.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "screens/screens.h"

namespace {

constexpr const char* WINDOW_TITLE = "Discs";
constexpr const char* CANNOT_FETCH = "This race could not be fetched:";
constexpr int SOUND_MIX_RATE = 44100;
constexpr int SOUND_CHANNELS = 32;

// The window opens at the scale the command line asks for, else at the
// one remembered; a scale asked for is remembered once the window has
// taken it, and so are --mute and --board. The music starts as the player
// left it.
// Returns the settings as stored, and the folder they are kept in.
Settings init(const Options& options, const DataFolder& data_folder, DataFolder& folder)
{
    std::vector<std::string> moved;
    folder = open_settings_folder(data_folder, moved);
    for (const std::string& line : moved)
        std::printf("%s\n", line.c_str());
    Settings settings = load_settings(folder);
    const int asked = options.scale != FITTING_SCALE ? options.scale : settings.scale;
    const int scale = start_window(WINDOW_TITLE, WindowSetup{asked, options.full_screen});
    Settings wanted = settings;
    if (options.scale != FITTING_SCALE && scale == options.scale)
        wanted.scale = scale;
    wanted.sound.muted = wanted.sound.muted || options.mute;
    if (!options.board.empty() || options.forget_board)
        wanted.board = options.board;
    const bool same = wanted.scale == settings.scale && wanted.sound == settings.sound && wanted.board == settings.board;
    if (!same && store_settings(folder, wanted))
        settings = wanted;
    set_sound_control(wanted.sound);
    FSOUND_Init(SOUND_MIX_RATE, SOUND_CHANNELS);
    return settings;
}

// What the player did to the sound while playing, remembered for the next
// run (once, as the program ends: never a store in the middle of a game).
void remember_sound(const DataFolder& folder, Settings settings)
{
    if (settings.sound == sound_control())
        return;
    settings.sound = sound_control();
    store_settings(folder, settings);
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

// The board the end screen sends games to, and the settings that remember
// the player's name on it once a board has taken one.
struct BoardPlace {
    std::string url;
    Settings& settings;
    const DataFolder& folder;

    void give_to(Screens& screens) const
    {
        screens.board = url;
        screens.board_name = settings.board_name;
        Settings* kept = &settings;
        const DataFolder* in = &folder;
        screens.remember_board_name = [kept, in](const std::string& name) {
            kept->board_name = name;
            kept->sound = sound_control();
            store_settings(*in, *kept);
        };
    }
};

// discs FILE: the file played once; a file that cannot be played is also
// named on standard error, for a start from a terminal.
int play_file(Screens& screens, const char* file)
{
    const ReplayCheck check = screens.checks.check(file);
    run_screens([&](Frame& frame) { return screens.playback.begin_file(frame, file); });
    if (!check.refused())
        return 0;
    std::fprintf(stderr, "%s: %s: %s\n", game_manual().program, file, replay_file_problem(file, check).c_str());
    return EXIT_CANNOT_PLAY;
}

// discs --challenge FILE: a race against the file's game, then the title
// loop as after any game; a file that cannot be played is refused as
// discs FILE refuses it.
int challenge_file(Engine& engine, ReplayStore& replays, ReplayChecks& checks, const char* file,
                   const BoardPlace& board)
{
    if (checks.check(file).refused()) {
        Screens screens(engine, replays, nullptr, checks, Screens::Session::ONE_FILE);
        return play_file(screens, file);
    }
    Screens screens(engine, replays, nullptr, checks, Screens::Session::TITLE_LOOP);
    // After the screens' own pictures, as the game has always loaded them.
    Menus menus;
    screens.menus = &menus;
    board.give_to(screens);
    run_screens([&](Frame& frame) { return screens.game.begin_race_file(frame, file); });
    return 0;
}

// discs --challenge URL: the board's run fetched, checked, and only then
// kept as the data folder's challenge.rep, which is raced as any file; a
// fetch that fails leaves the one there as it was. Why it failed, said on
// standard error (and then in the window, as a file that cannot be played
// is), or empty when it did not. A request to quit meanwhile ends the
// fetch.
std::string fetch_challenge(Options& options, const DataFolder& folder)
{
    if (!valid_board_url(options.challenge))
        return "";
    catch_quit_signals();
    std::vector<unsigned char> replay;
    std::string problem = folder.problem;
    if (folder.usable() && fetch_board_run(options.challenge, replay, problem)) {
        const std::string path = keep_fetched_race(folder, replay, problem);
        if (!path.empty()) {
            options.challenge = path;
            return "";
        }
    }
    if (!quit_requested())
        std::fprintf(stderr, "%s: cannot fetch %s: %s\n", game_manual().program, options.challenge.c_str(),
                     problem.c_str());
    return problem;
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
    const std::string fetch_failure = fetch_challenge(options, folder);
    // Asked to quit before there is a window: nothing was lost, so no error.
    if (quit_requested()) {
        std::fprintf(stderr, "%s: asked to quit before the race began\n", game_manual().program);
        return 0;
    }
    ReplayStore replays = player_replays(folder);
    DataFolder settings_folder;
    Settings settings = init(options, folder, settings_folder);
    // A board given for this run serves it even where it cannot be
    // remembered.
    const BoardPlace board{options.board.empty() && !options.forget_board ? settings.board : options.board, settings,
                           settings_folder};
    // The game's rows drawn from the clock's seed.
    Engine engine(clock_seeded_random());
    ReplayChecks checks([](const std::string& file) { return check_replay_file(file.c_str()); });
    int exit_status = 0;
    if (!fetch_failure.empty()) {
        Screens screens(engine, replays, nullptr, checks, Screens::Session::ONE_FILE);
        run_screens([&](Frame& frame) {
            return screens.message.begin(frame, {CANNOT_FETCH, options.challenge, fetch_failure});
        });
        exit_status = EXIT_CANNOT_PLAY;
    } else if (!options.replay.empty()) {
        Screens screens(engine, replays, nullptr, checks, Screens::Session::ONE_FILE);
        exit_status = play_file(screens, options.replay.c_str());
    } else if (!options.challenge.empty()) {
        exit_status = challenge_file(engine, replays, checks, options.challenge.c_str(), board);
    } else {
        Screens screens(engine, replays, nullptr, checks, Screens::Session::TITLE_LOOP);
        // After the screens' own pictures, as the game has always loaded them.
        Menus menus;
        screens.menus = &menus;
        board.give_to(screens);
        run_screens([&](Frame& frame) { return screens.title.begin(frame); });
    }
    remember_sound(settings_folder, settings);
    return exit_status;
}
END_OF_MAIN()
