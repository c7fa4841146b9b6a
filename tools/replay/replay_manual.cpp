/*
 * Builds the help text of the replay tool once and hands out the same object to every caller. The
 * first call to the accessor fills in the synopsis, summary, options, files and exit statuses;
 * later calls return a reference to that result. Default memory, file names and statuses come from
 * shared constants, so those parts of the text follow the code.
 */
#include "replay_manual.h"

#include "files/replay_store.h"

namespace {

Manual make_replay_tool_manual()
{
    Manual manual;
    manual.program = REPLAY_TOOL_PROGRAM;
    // The render entry is two adjacent literals joined into one string; a comma between them would
    // make a separate synopsis line of "[--force]".
    manual.synopsis = {
        "info FILE",
        "verify FILE",
        "render FILE OUT [--from N] [--to N] [--half | --scale K] [--hold SECONDS] [--threads N] [--memory MB] "
        "[--force]",
        "--help | --version",
    };
    manual.summary =
        "info tells what a replay file holds; verify plays it back and says whether it ends at its stored "
        "score; render writes the frames of FILE's playback to OUT at the game's 50 frames a second: OUT.mp4 "
        "is an H.264 video, OUT.webm a VP9 video, OUT.gif an animated GIF that loops. Frame N is the one that "
        "shows \"Score: N\". A long video is made in parts at once, each from a keyframe, and joined in one "
        "stream.";
    // The manual lives as long as the program: so does this text.
    static const std::string memory_help =
        "render: keep a video within about MB megabytes of memory, by the parts and each encoder's threads, "
        "a GIF by its threads (default " + std::to_string(DEFAULT_RENDER_MEMORY_MB) + ")";
    // Only the --memory default follows its constant (150 gives "default 150"); the other defaults
    // and limits are typed out here and must be changed along with the code that applies them. An
    // empty second field stands for an option without a value.
    manual.options = {
        {"--from", "N", "render: the first frame to write (default 0)"},
        {"--to", "N", "render: the last frame to write, itself included (default: the last played)"},
        {"--half", "", "render: write 320x240 instead of 640x480"},
        {"--scale", "K", "render: write K times larger, K = 2, 3 or 4, each pixel a KxK block"},
        {"--hold", "SECONDS", "render: show the last frame this much longer (default 2, at most 60)"},
        {"--threads", "N",
         "render: a video in N parts at once, a GIF made on N threads (default: from the cores, the "
         "frames and --memory)"},
        {"--memory", "MB", memory_help.c_str()},
        {"--force", "", "render: replace OUT even when it is not a file of OUT's format (never FILE itself)"},
    };
    manual.files = {
        {std::string("$XDG_DATA_HOME/discs/") + LAST_REPLAY_FILE + ", " + BEST_REPLAY_FILE,
         "the game's own replay files (in ~/.local/share/discs when XDG_DATA_HOME is not set or empty)"},
    };
    manual.statuses = {
        {EXIT_CONSISTENT, "consistent, the information shown, OUT written; --help, --version"},
        {EXIT_DIVERGES, "the playback diverges from the stored score"},
        {EXIT_CANNOT_CHECK,
         "the file cannot be opened or holds no game, OUT cannot be written, or a command line it does not "
         "understand"},
    };
    // Status 2 is listed once for both cases, so the build stops if the two constants ever differ.
    static_assert(EXIT_CANNOT_CHECK == EXIT_BAD_COMMAND_LINE, "one status for both, as the manual says");
    return manual;
}

} // namespace

const Manual& replay_tool_manual()
{
    // Initialised on the first call, even with several threads calling. memory_help is complete
    // before this object is, so it is destroyed after it and the pointer kept in the options stays
    // valid.
    static const Manual manual = make_replay_tool_manual();
    return manual;
}
