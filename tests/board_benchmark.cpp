// How many runs a board judges a second: the longest game a file holds
// whole, played as a player would (up to a hundred discs in play, the
// pointer always on the field, caught by the chaser in its last frame),
// judged from its bytes as a submission is, on one thread and on several
// at once.

#include <benchmark/benchmark.h>

#include "dodging_game.h"
#include "rules/replay_format.h"
#include "verdict.h"

namespace {

void BM_JudgeLongestGame(benchmark::State& state)
{
    static const std::vector<unsigned char> bytes = caught_game(LONGEST_STORED_GAME);
    Verdict verdict = judge_replay(bytes);
    if (!verdict.consistent) {
        state.SkipWithError(verdict.reason.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(judge_replay(bytes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JudgeLongestGame)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
