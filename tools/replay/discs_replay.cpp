// discs-replay: tells a player what a replay file holds, without a window.
//
//   discs-replay info FILE     what the file holds
//   discs-replay verify FILE   plays it back through the game's own loop and
//                              says whether it ends at its stored score
//   discs-replay render FILE OUT.gif [--from N] [--to N] [--half]
//                              plays it back and writes what the game drew
//                              as an animated GIF
//
// Exit status: 0 consistent (or info shown, or GIF written), 1 diverges,
// 2 the file cannot be checked or rendered (or bad arguments).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine.h"
#include "headless.h"
#include "render_replay.h"

namespace {

constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_DIVERGES = 1;
constexpr int EXIT_CANNOT_CHECK = 2;

int usage()
{
    std::fprintf(stderr,
                 "usage: discs-replay info FILE\n"
                 "       discs-replay verify FILE\n"
                 "       discs-replay render FILE OUT.gif [--from N] [--to N] [--half]\n"
                 "\n"
                 "render writes the frames of FILE's playback to OUT.gif, an animated GIF\n"
                 "that loops at the game's speed. Frame N is the one that shows \"Score: N\".\n"
                 "  --from N  first frame to write (default 0)\n"
                 "  --to N    last frame to write, itself included (default: the last played)\n"
                 "  --half    write 320x240 instead of 640x480\n");
    return EXIT_CANNOT_CHECK;
}

// Opened, not only looked up: a file this user may not read is one the game
// cannot open either.
bool plain_file_size(const std::string& path, long long& size)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (plain)
        size = st.st_size;
    return plain;
}

// Discs the stored game used: one, and another for every 200 frames it
// completed, up to the hundred the game allows.
int discs_of(int stored_score)
{
    if (stored_score < 1)
        return 0;
    return std::min(stored_score / LEVEL_FRAMES + 1, MAX_CIRCLES);
}

int no_game(const std::string& path)
{
    std::fprintf(stderr, "%s: cannot be opened or holds no game\n", path.c_str());
    return EXIT_CANNOT_CHECK;
}

int info(const std::string& path)
{
    long long size = 0;
    if (!plain_file_size(path, size) || size < REPLAY_FIELD_BYTES)
        return no_game(path);
    int stored_score = read_stored_score(path.c_str());
    long long wanted = replay_entries_for_score(stored_score);
    long long held = std::max(0LL, (size - REPLAY_ENTRIES_OFFSET) / REPLAY_ENTRY_BYTES);
    long long entries = std::min(held, wanted);
    bool complete = size >= REPLAY_ENTRIES_OFFSET + wanted * REPLAY_ENTRY_BYTES;
    std::printf("score: %d\nsize: %lld\nentries: %lld\ndiscs: %d\ncomplete: %s\n", stored_score, size, entries,
                discs_of(stored_score), complete ? "yes" : "no");
    return EXIT_CONSISTENT;
}

int verify(const std::string& path)
{
    Engine* engine = start_headless_engine();
    if (!engine->load_replay(path.c_str()))
        return no_game(path);
    skip_drawing(*engine);
    PlaybackOutcome outcome = play_back(*engine);
    if (outcome.faulted) {
        std::printf("%s\n", outcome.fault.c_str());
        return EXIT_CANNOT_CHECK;
    }
    bool consistent = outcome.result == read_stored_score(path.c_str());
    std::printf("result: %d\nverdict: %s\n", outcome.result, consistent ? "consistent" : "diverges");
    return consistent ? EXIT_CONSISTENT : EXIT_DIVERGES;
}

int render(int argc, char** argv)
{
    RenderRequest request;
    if (!parse_render_request(argc, argv, request))
        return usage();
    Engine* engine = start_headless_engine();
    if (!engine->load_replay(request.replay.c_str()))
        return no_game(request.replay);
    return render_replay(*engine, request);
}

} // namespace

int main(int argc, char** argv)
{
    constexpr int COMMAND_ARGS = 2;
    if (argc > COMMAND_ARGS && std::strcmp(argv[1], "render") == 0)
        return render(argc - COMMAND_ARGS, argv + COMMAND_ARGS);
    if (argc != 3)
        return usage();
    std::string command = argv[1];
    std::string path = absolute_path(argv[2]);
    if (command == "info")
        return info(path);
    if (command == "verify")
        return verify(path);
    return usage();
}
