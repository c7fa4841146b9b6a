// discs-replay: tells a player what a replay file holds, without a window.
//
//   discs-replay info FILE     what the file holds
//   discs-replay verify FILE   plays it back by the game's own rules and
//                              says whether it ends at its stored score
//   discs-replay render FILE OUT [--from N] [--to N] [--half | --scale K]
//                        [--hold SECONDS] [--force]
//                              plays it back and writes what the game drew
//                              as a video (OUT.mp4, OUT.webm) or an
//                              animated GIF (OUT.gif)
//
// info and verify need the rules alone; render's drawing and encoding
// libraries are many and slow to load, so render is a program of its own
// (render_main.cpp), which this one becomes: the command line and what it
// does stay as they were, while info and verify load none of them.
//
// Exit status: 0 consistent (or info shown, or OUT written, or --help or
// --version), 1 diverges, 2 the file cannot be checked, played or rendered
// (or the command line is not understood).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "build_config.h"
#include "files/replay_file.h"
#include "rules/replay_layout.h"
#include "system/command_line.h"
#include "system/paths.h"
#include "replay_manual.h"

namespace {

int bad_arguments(const std::string& problem)
{
    return bad_command_line(replay_tool_manual().program, problem);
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

int no_game(const std::string& path)
{
    say_failure(path + ": " + no_game_reason(path.c_str()));
    return EXIT_CANNOT_CHECK;
}

int cannot_be_played(const std::string& path, const ReplayCheck& check)
{
    say_failure(path + ": cannot be played: " + check.problem());
    return EXIT_CANNOT_CHECK;
}

// Why the file cannot be a game the game recorded, on a line of its own
// after the verdict, when it cannot.
void say_implausible(const ReplayCheck& check)
{
    if (!check.implausible.empty())
        std::printf("note: %s\n", check.implausible.c_str());
}

// What the file holds, and whether the game can play it at all.
int info(const std::string& path)
{
    long long size = 0;
    if (!plain_file_size(path, size) || size < REPLAY_FIELD_BYTES)
        return no_game(path);
    ReplayLayout layout = replay_layout(read_stored_score(path.c_str()), size);
    std::printf("score: %d\nsize: %lld\nentries: %lld\ndiscs: %d\ncomplete: %s\n", layout.stored_score, layout.size,
                layout.entries, layout.discs, layout.complete ? "yes" : "no");
    ReplayCheck check = check_replay_file(path.c_str());
    if (check.outcome != ReplayCheck::Outcome::UNKNOWN_KIND)
        return EXIT_CONSISTENT;
    std::printf("playable: no\n");
    return cannot_be_played(path, check);
}

// The rules alone, on the file's bytes: no library start-up, no assets. The
// result is where the playback ends, as the game shows it; the verdict is
// the game's, which trusts no frame the file holds no position for. Where
// that makes the verdict other than the result and the stored score alone
// would say, a reason says why. Then, on a line of its own, why the file
// cannot be a game the game recorded, when it cannot.
int verify(const std::string& path)
{
    ReplayCheck check = check_replay(read_replay_bytes(path.c_str()), CheckExtent::WHOLE_PLAYBACK);
    if (check.outcome == ReplayCheck::Outcome::NO_GAME)
        return no_game(path);
    if (check.outcome == ReplayCheck::Outcome::UNKNOWN_KIND) {
        say_implausible(check);
        return cannot_be_played(path, check);
    }
    bool consistent = check.verified();
    std::printf("result: %d\nverdict: %s\n", check.frames, consistent ? "consistent" : "diverges");
    if (consistent != (check.frames == check.stored_score))
        std::printf("reason: %s\n", check.untrusted_frames().c_str());
    say_implausible(check);
    return consistent ? EXIT_CONSISTENT : EXIT_DIVERGES;
}

// The render program: beside this one in a build, or where the install
// puts it.
std::string renderer_path()
{
    const std::string folder = program_folder();
    for (const char* from_here : {".", INSTALLED_RENDERER_FROM_EXECUTABLE, PACKAGED_RENDERER_FROM_EXECUTABLE}) {
        std::string path = folder + "/" + from_here + "/" + RENDERER_PROGRAM;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return folder + "/" + RENDERER_PROGRAM;
}

// Becomes the render program with render's own arguments; returns only
// when it cannot.
int render(char** args)
{
    const std::string renderer = renderer_path();
    std::vector<char*> argv = {const_cast<char*>(renderer.c_str())};
    for (char** arg = args; *arg; ++arg)
        argv.push_back(*arg);
    argv.push_back(nullptr);
    execv(renderer.c_str(), argv.data());
    say_failure("cannot start " + renderer + ": " + std::strerror(errno));
    return EXIT_CANNOT_CHECK;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr int COMMAND_ARGS = 2;
    int status = 0;
    if (answered_help_or_version(argc, argv, replay_tool_manual(), status))
        return status;
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "render")
        return render(argv + COMMAND_ARGS);
    for (int i = 1; i < argc; ++i)
        if (is_option(argv[i]))
            return bad_arguments(std::string("unknown option ") + argv[i]);
    if (command != "info" && command != "verify")
        return bad_arguments(command.empty() ? "a command is needed: info, verify or render" : "unknown command " + command);
    if (argc != COMMAND_ARGS + 1)
        return bad_arguments(command + " needs one replay file");
    return command == "info" ? info(argv[2]) : verify(argv[2]);
}
