// Fuzzes what a shared replay file reaches by the rules alone, as the game,
// `discs-replay verify` and a server judge it: the bytes read into a
// recording, and the verdict (rules/replay_check.h). It links the rules
// library and nothing else, so it runs as fast as a check.
//
// Beyond crashes and sanitizer findings it checks what a player may count on:
// the file's fields land where the format puts them and nowhere else, and
// the verdict trusts no more than the positions the file holds, within the
// recording, or names the disc of unknown kind that ended the playback.

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_checks.h"
#include "rules/replay_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    auto recording = std::make_unique<Recording>();
    ReplayRead read;
    bool loaded = decode_replay(bytes, *recording, read);
    check_reading(data, size, loaded, read, *recording);

    ReplayCheck check = check_replay(bytes);
    expect(check.playable() || !loaded || check.outcome == ReplayCheck::Outcome::UNKNOWN_KIND,
           "a file that loads must be played or end on a disc of unknown kind");
    if (check.outcome == ReplayCheck::Outcome::UNKNOWN_KIND)
        expect(has_unknown_kind(*recording), "a run ended awry without a disc of unknown kind");
    expect(check.trusted_score() >= 0 && check.trusted_score() <= read.entries &&
               check.frames <= RECORDED_FRAMES,
           "a verdict trusted frames the file does not hold");
    return 0;
}
