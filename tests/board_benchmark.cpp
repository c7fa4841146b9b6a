// How many runs a board judges a second: the longest game a file holds
// (19,900 frames, up to a hundred discs in play, the chaser first as the
// game deals them), judged from its bytes as a submission is, on one thread
// and on several at once.

#include <benchmark/benchmark.h>

#include <memory>

#include "endless_playback.h"
#include "rules/replay_format.h"
#include "verdict.h"

namespace {

std::vector<unsigned char> longest_game()
{
    const std::unique_ptr<Recording> recording = endless_recording();
    recording->replay_circles[0][AI_TYPE] = AI_CHASER;
    return encode_replay(RECORDED_FRAMES, *recording);
}

void BM_JudgeLongestGame(benchmark::State& state)
{
    static const std::vector<unsigned char> bytes = longest_game();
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
