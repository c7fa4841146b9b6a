// How long a replay takes to render to a GIF and how large the GIF grows.
// The first 1,000 and 10,000 frames of a playback that never ends (a disc
// more every 200 frames: 5 discs by the end of the first, 50 of the second)
// as discs-replay render runs them, and 1,000 frames with 50 discs from the
// first, which no playback begins with.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/stat.h>

#include "Engine.h"
#include "endless_playback.h"
#include "gif_render.h"
#include "headless.h"
#include "render_replay.h"

namespace {

constexpr const char* GIF_PATH = "/tmp/discs-render-benchmark.gif";
constexpr int MANY_DISCS = 50;
constexpr int FRAMES = 1000;
constexpr double MEGABYTE = 1e6;

Engine& engine()
{
    static std::unique_ptr<Engine> shared = start_headless_engine();
    return *shared;
}

double megabytes(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<double>(st.st_size) / MEGABYTE : 0;
}

void BM_RenderCommand(benchmark::State& state)
{
    Engine& e = engine();
    RenderRequest request;
    request.gif = GIF_PATH;
    request.to = static_cast<int>(state.range(0)) - 1;
    for (auto _ : state) {
        prepare_endless_playback(e);
        benchmark::DoNotOptimize(render_replay(e, request));
    }
    state.counters["gif_MB"] = megabytes(GIF_PATH);
    std::remove(GIF_PATH);
}
BENCHMARK(BM_RenderCommand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The palette is made once, outside the timing; a render makes it in some
// hundredths of a second.
void BM_RenderManyDiscs(benchmark::State& state)
{
    Engine& e = engine();
    FramePalette palette = palette_for(e);
    std::size_t bytes = 0;
    for (auto _ : state) {
        prepare_endless_playback(e);
        place_discs(e, MANY_DISCS);
        GifAnimation gif(palette, FrameSize::FULL);
        for (int k = 0; k < FRAMES; ++k) {
            e.tick({});
            e.draw_frame(e.buf);
            gif.add_frame(e.buf);
        }
        bytes = gif.finish().size();
    }
    state.counters["gif_MB"] = static_cast<double>(bytes) / MEGABYTE;
}
BENCHMARK(BM_RenderManyDiscs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
