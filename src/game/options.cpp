/*
 * Reads the command line into Options and builds the manual that describes it, with GAME_OPTIONS
 * as the table behind both. parse_options() walks the arguments, giving plain ones to take_file()
 * and the others to take_option(), which finds the table's entry, gathers its value and calls the
 * entry's take function. A take function writes into Options, or sets problem and returns false,
 * and the first false ends the walk. make_game_manual() copies the texts of the same entries, so
 * an option that is read is also described.
 */
#include "game/options.h"
#include "files/fetched_run.h"

#include <cerrno>
#include <cstdlib>

#include "files/player_key.h"
#include "files/replay_store.h"
#include "files/settings.h"
#include "files/player_choices.h"
#include "platform/fatal.h"
#include "platform/scaling.h"

namespace {

constexpr const char* PROGRAM = "discs";
constexpr const char* OPTIONS_END = "--";
constexpr char VALUE_SEPARATOR = '=';

bool take_scale(const std::string& value, Options& options, std::string& problem)
{
    if (parse_scale(value, options.scale))
        return true;
    problem = "--scale needs a whole number from 1 to " + std::to_string(MAX_WINDOW_SCALE);
    return false;
}

// The value has no name because it is empty here: take_option() refuses one given to an option
// without an argument.
bool take_full_screen(const std::string&, Options& options, std::string&)
{
    options.full_screen = true;
    return true;
}

bool take_mute(const std::string&, Options& options, std::string&)
{
    options.mute = true;
    return true;
}

// The one file of the command line, to play or to race.
bool take_file(const std::string& argument, std::string& file, Options& options, std::string& problem)
{
    // Both fields are looked at, whichever one file refers to, so a replay and a race cannot be
    // asked for together, in either order, and neither can be given twice.
    if (argument.empty())
        problem = "an empty file name";
    else if (!options.replay.empty() || !options.challenge.empty())
        problem = "more than one file";
    else
        file = argument;
    // Success is read from problem, so it has to come in empty; text left in it by an earlier call
    // would turn a good file name into a refusal.
    return problem.empty();
}

bool take_challenge(const std::string& value, Options& options, std::string& problem)
{
    // Tested ahead of take_file(), whose message for an empty name would not say which option
    // lacks its value.
    if (value.empty()) {
        problem = "--challenge needs a replay file, or a run's address on a scoreboard";
        return false;
    }
    return take_file(value, options.challenge, options, problem);
}

bool take_board(const std::string& value, Options& options, std::string& problem)
{
    // Each branch that succeeds sets both board and forget_board, so the last of several --board
    // options counts: an address followed by none ends with an empty board and forget_board true.
    if (value == NO_BOARD) {
        options.forget_board = true;
        options.board.clear();
        return true;
    }
    // The length comes first, so an address that is both too long and malformed is refused for its
    // length.
    if (value.size() > MAX_BOARD_URL) {
        problem = "--board takes an address of at most " + std::to_string(MAX_BOARD_URL) + " characters";
        return false;
    }
    if (!valid_board_url(value)) {
        problem = "--board needs an http:// or https:// address";
        return false;
    }
    options.board = value;
    options.forget_board = false;
    return true;
}

// An option of the game: what the manual says of it, and what it does to
// the options; a new option is one more entry here.
struct GameOption {
    // An empty argument text marks an option without a value; take_option() goes by it.
    OptionText text;
    // Gets an empty value both when none was given and when nothing follows the =, so a function
    // that needs a value has to refuse the empty text itself.
    bool (*take)(const std::string& value, Options& options, std::string& problem);
};

// The manual lists the options in the order they have here.
const GameOption GAME_OPTIONS[] = {
    {{"--scale", "N",
      "show the game N times its size (each pixel a square of N by N), and remember it; without it, at the "
      "largest size the screen has room for"},
     take_scale},
    {{"--fullscreen", "", "fill the screen with the picture, centred on black (F11 switches between window and "
                          "screen)"},
     take_full_screen},
    {{"--mute", "", "start with the music off, and remember it (M turns it on again)"}, take_mute},
    {{"--challenge", "FILE",
      "race the game recorded in FILE: its own discs, and its pointer as a ghost beside yours until its game "
      "ended; FILE may be a run's address on a scoreboard (http://.../runs/ID.rep), fetched first"},
     take_challenge},
    {{"--board", "URL",
      "the scoreboard (a discs-board server, http:// or https://) that U on the end screen sends games to, and "
      "remember it; --board none forgets it"},
     take_board},
};

// Only the whole name matches, so --full does not find --fullscreen. The pointer leads into the
// table and stays good for the whole run; null means there is no such option.
const GameOption* option_named(const std::string& name)
{
    for (const GameOption& option : GAME_OPTIONS)
        if (name == option.text.name)
            return &option;
    return nullptr;
}


// One option, with its value from after "=" or from the next argument.
bool take_option(const std::string& argument, int argc, const char* const* argv, int& i, Options& options,
                 std::string& problem)
{
    // Without a = the position is npos, and substr() then gives the whole argument. --scale=3
    // splits into --scale and 3, and only the first = counts.
    const std::size_t separator = argument.find(VALUE_SEPARATOR);
    const GameOption* option = option_named(argument.substr(0, separator));
    const bool wants_value = option && option->text.argument[0];
    // A value given to an option that takes none, as in --mute=1, is refused here with the whole
    // argument in the message, before any take function runs.
    if (!option || (!wants_value && separator != std::string::npos)) {
        problem = "unknown option " + argument;
        return false;
    }
    std::string value;
    // The next argument is the value whatever it looks like: --challenge --mute makes --mute the
    // file to race. Since i is the caller's own index, ++i also keeps parse_options() from reading
    // that argument again. A last option with nothing after it goes on with an empty value.
    if (separator != std::string::npos)
        value = argument.substr(separator + 1);
    else if (wants_value && i + 1 < argc)
        value = argv[++i];
    return option->take(value, options, problem);
}

// Text for the manual's reader: the variable is printed by its name and not looked up.
std::string data_file(const char* name)
{
    return std::string("$XDG_DATA_HOME/discs/") + name;
}

Manual make_game_manual()
{
    Manual manual;
    manual.program = PROGRAM;
    manual.synopsis = {"[--scale N] [--fullscreen] [--mute] [--board URL] [[--] FILE | --challenge FILE]",
                       "--help | --version"};
    manual.summary =
        "Steer the pointer with the mouse and keep it clear of the discs for as long as you can. Every game is "
        "kept as a replay in the player's data folder, and the ten best in a table of scores. With FILE, plays "
        "that replay file once and ends; Escape ends it sooner.";
    for (const GameOption& option : GAME_OPTIONS)
        manual.options.push_back(option.text);
    // These rows are written by hand, so a key that changes its meaning has to be changed here as
    // well.
    manual.keys = {
        {"Title screen", "any key", "the menu"},
        {"Title screen", "Escape", "quit"},
        {"Menu", "Up, Down, or pointing with the mouse", "choose an entry (the band of sparks follows)"},
        {"Menu", "Enter (either), or a click",
         "Play, watch the Last or Best Replay, Quit, race the best (Challenge Best), the Scores, or the Board"},
        {"Menu", "Escape", "back to the title screen"},
        {"Scores", "Up, Down, or the mouse", "choose a game"},
        {"Scores", "Enter", "watch it; Escape or its end comes back here, the game still chosen"},
        {"Scores", "C", "race it; Escape, or Y on its end screen, comes back here"},
        {"Scores", "Delete, then Y", "remove it from the table (N keeps it)"},
        {"Scores", "Escape", "back to the menu"},
        {"Board", "Up, Down, or the mouse", "choose a run"},
        {"Board", "Enter", "watch it, fetched from the board; Escape or its end comes back here, the run still chosen"},
        {"Board", "C", "race it; Escape, or Y on its end screen, comes back here"},
        {"Board", "R", "fetch the list again"},
        {"Board", "Escape", "back to the menu (a fetch under way is given up)"},
        {"A race, waiting", "the mouse, a click or a key", "start it"},
        {"A race, waiting", "Escape", "back where it was begun: the menu, Scores, Board or the title"},
        {"A game", "the mouse", "steers the pointer"},
        {"A game", "Escape, or another window", "pause: the game stands still and the mouse is free"},
        {"Paused", "any key", "go on"},
        {"Paused", "Escape",
         "leave the game (it is not stored): back to the menu, or to Scores or Board for a race begun there"},
        {"A playback", "Escape", "ends it"},
        {"End screen", "Y", "back to the title screen (to Scores or Board after a race begun there)"},
        {"End screen", "R", "watch the game you just played, stored or not"},
        {"End screen", "N", "quit"},
        {"End screen", "U", "with a scoreboard set (--board): send the game to it, the first time under a name you "
                            "type (Enter sends, Escape goes back); the end screen then says its rank or why the board "
                            "did not take it"},
        {"Anywhere", "the window's close button, or Ctrl-C in the terminal",
         "quit at once; a game still running is not stored"},
        {"Anywhere", "F11", "full screen, and back to the window"},
        {"Anywhere", "M", "music off, and on again"},
        {"Anywhere", "-, +", "the music's volume, a step down or up"},
    };
    // The file names come from constants, so a renamed file is renamed here too; the folders
    // before them are plain text and have to be kept in step by hand.
    manual.files = {
        {data_file(LAST_REPLAY_FILE), "the last game played"},
        {data_file(BEST_REPLAY_FILE), "the game with the best score"},
        {data_file(SCORES_FOLDER) + "/", "the ten best games, each its own replay, listed in index.txt"},
        {std::string("$XDG_CONFIG_HOME/discs/") + SETTINGS_FILE,
         "the scale asked for with --scale, the music's volume and whether it is off, the scoreboard and your "
         "name on it"},
        {data_file(FETCHED_CHALLENGE), "the run last fetched from a scoreboard with --challenge"},
        {data_file(PLAYER_KEY_FILE), "the player's own key, made once, that signs the runs sent to a scoreboard and "
                                     "makes the names sent under yours; readable by the player alone"},
        {"~/.local/share/discs, ~/.config/discs",
         "the two folders when XDG_DATA_HOME or XDG_CONFIG_HOME is not set or empty"},
    };
    manual.statuses = {
        {0, "the player quits; --help, --version"},
        {EXIT_CANNOT_START, "the game cannot start (no display, a missing picture), or loses its display (the X "
                            "server gone, the window destroyed by another program)"},
        {EXIT_BAD_COMMAND_LINE, "a command line it does not understand, or a FILE that cannot be played"},
    };
    // One row of the table speaks for both cases. Should the two constants part, the build stops
    // here until the manual has a row for each.
    static_assert(EXIT_CANNOT_PLAY == EXIT_BAD_COMMAND_LINE, "one status for both, as the manual says");
    return manual;
}

} // namespace

bool parse_options(int argc, const char* const* argv, Options& options, std::string& problem)
{
    bool options_ended = false;
    // Starts at 1 to pass over the program's name; take_option() moves i one further when it uses
    // up the next argument.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // After -- every argument is a file name, so discs -- --mute plays a file called --mute,
        // and a second -- is itself taken as a name.
        if (options_ended || !is_option(argument)) {
            if (!take_file(argument, options.replay, options, problem))
                return false;
        } else if (argument == OPTIONS_END) {
            options_ended = true;
        } else if (!take_option(argument, argc, argv, i, options, problem)) {
            // What earlier arguments wrote stays in options, so after a false only problem is of
            // use to the caller.
            return false;
        }
    }
    return true;
}

const Manual& game_manual()
{
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // good.
    static const Manual manual = make_game_manual();
    return manual;
}
