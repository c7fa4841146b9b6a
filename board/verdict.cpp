#include "verdict.h"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "Engine.h"
#include "headless.h"

// The game's check reads a file: the bytes go to it as one in memory. The
// engine is one object with its own recording, so checks take turns.

namespace {

std::mutex engine_turn;
// Lives until the process ends: the library it runs on is shut down at exit
// before any static object would be destroyed.
Engine* engine = nullptr;

ReplayCheck check_in_memory(const std::vector<unsigned char>& bytes)
{
    int fd = memfd_create("replay", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    ReplayCheck check;
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
        check = engine->check_replay(("/proc/self/fd/" + std::to_string(fd)).c_str());
    close(fd);
    return check;
}

} // namespace

void prepare_judging()
{
    std::lock_guard<std::mutex> turn(engine_turn);
    if (!engine)
        engine = start_headless_engine().release();
}

Verdict judge_replay(const std::vector<unsigned char>& bytes)
{
    prepare_judging();
    ReplayCheck check;
    {
        std::lock_guard<std::mutex> turn(engine_turn);
        check = check_in_memory(bytes);
    }
    Verdict verdict;
    verdict.score = check.stored_score;
    std::string stored = std::to_string(check.stored_score);
    if (!check.playable())
        verdict.reason = check.problem();
    else if (check.frames != check.stored_score)
        verdict.reason = "it plays back to a score of " + std::to_string(check.frames) + ", not to its stored " + stored;
    else if (check.entries < check.stored_score)
        verdict.reason = "it holds pointer positions for " + std::to_string(check.entries) + " of its " + stored
                         + " frames";
    else if (check.stored_score < 1)
        verdict.reason = "it holds no frame of a game";
    verdict.consistent = verdict.reason.empty();
    return verdict;
}
