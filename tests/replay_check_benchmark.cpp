// What the one verdict on a replay file costs, by the rules alone: the
// game's menu and store, discs-replay verify, the fuzzers and a server all
// pay it per file. Files as bytes in memory:
//   whole game    a complete 19,900-frame game, every frame held
//   short         a file that holds 100 positions but claims a score of
//                 19,000; its discs stand still clear of the corner where a
//                 pointer without a position sits, so that its playback
//                 runs to the recording's end on no position of its own
//   score alone   four bytes, as a fuzzer's input often is
// and a corpus of games as players play them (random_games.h).
// each checked as the verdict does (arg 0) and played to the end of its
// playback, as verify does and every check did before (arg 1).

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "endless_playback.h"
#include "random_games.h"
#include "rules/replay_check.h"

namespace {

enum FileKind { WHOLE_GAME, SHORT, SCORE_ALONE };

std::vector<unsigned char> file_of(FileKind kind)
{
    const std::unique_ptr<Recording> recording = endless_recording();
    std::vector<unsigned char> bytes = encode_replay(RECORDED_FRAMES, *recording);
    if (kind == SHORT) {
        for (auto& row : recording->replay_circles) {
            row[CIR_X] = 300;
            row[CIR_Y] = 300;
            row[CIR_X_VEL] = row[CIR_Y_VEL] = 0;
        }
        bytes = encode_replay(19000, *recording);
        bytes.resize(REPLAY_ENTRIES_OFFSET + REPLAY_ENTRY_BYTES * 100);
    } else if (kind == SCORE_ALONE) {
        bytes.resize(REPLAY_FIELD_BYTES);
    }
    return bytes;
}

void BM_ReplayCheck(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = file_of(static_cast<FileKind>(state.range(0)));
    CheckExtent extent = state.range(1) == 0 ? CheckExtent::VERDICT : CheckExtent::WHOLE_PLAYBACK;
    for (auto _ : state)
        benchmark::DoNotOptimize(check_replay(bytes, extent).trusted_score());
}
BENCHMARK(BM_ReplayCheck)
    ->ArgNames({"file", "whole_playback"})
    ->ArgsProduct({{WHOLE_GAME, SHORT, SCORE_ALONE}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Games as players play them, from a few dozen frames to a few thousand,
// each checked as a server checks a submission.
void BM_RandomGamesCheck(benchmark::State& state)
{
    constexpr unsigned GAMES = 40;
    static const std::vector<std::vector<unsigned char>> games = random_games(GAMES);
    for (auto _ : state)
        for (const auto& bytes : games)
            benchmark::DoNotOptimize(check_replay(bytes).trusted_score());
    state.SetItemsProcessed(state.iterations() * static_cast<long>(games.size()));
}
BENCHMARK(BM_RandomGamesCheck)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
