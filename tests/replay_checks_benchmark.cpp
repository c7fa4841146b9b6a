// What weighing the two replay files costs each time the menu is shown,
// with the longest game in both (19,900 frames): every file played through
// again (arg 0), or each checked once per change of it (arg 1), as the menu
// does. The files are real files in a scratch folder.

#include <benchmark/benchmark.h>
#include <string>

#include "files/replay_checks.h"
#include "files/replay_file.h"
#include "files/replay_store.h"
#include "endless_playback.h"
#include "scratch_folder.h"

namespace {

void BM_MenuReplayEntries(benchmark::State& state)
{
    ScratchFolder scratch;
    const std::unique_ptr<Recording> longest = endless_recording();
    const std::string files[] = {scratch / LAST_REPLAY_FILE, scratch / BEST_REPLAY_FILE};
    for (const std::string& file : files)
        store_replay_file(file.c_str(), RECORDED_FRAMES, *longest);
    ReplayChecks checks([](const std::string& file) { return check_replay_file(file.c_str()); });
    const bool once_per_change = state.range(0) == 1;
    for (auto _ : state)
        for (const std::string& file : files)
            benchmark::DoNotOptimize(once_per_change ? checks.check(file).stored_score
                                                     : check_replay_file(file.c_str()).stored_score);
}
BENCHMARK(BM_MenuReplayEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
