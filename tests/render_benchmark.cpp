// How discs-replay render fares on a whole game (a disc more every 200
// frames, up to 100, in which the pointer stays outside the field, so that
// all 19,900 frames are played) for every format: the real executable on
// three parts of it, an early 1,000 frames, 1,000 frames at 50 discs and the
// whole game. Each run reports its wall time, the file's size, the
// process's peak resident memory and, for a video, the mean PSNR of its
// frames decoded by ffmpeg against the engine's own buffer.

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Engine.h"
#include "decoded_video.h"
#include "endless_playback.h"
#include "headless.h"

namespace {

// A whole game plays the whole recording.
constexpr int WHOLE_GAME = RECORDED_FRAMES;
// The 2 s a render holds its last frame by default.
constexpr int DEFAULT_HOLD_FRAMES = 100;
constexpr double MEGABYTE = 1e6;
constexpr double KILOBYTE = 1e3;
constexpr const char* SCRATCH_TEMPLATE = "/tmp/discs-render-benchmark-XXXXXX";

struct Part {
    const char* name;
    int from;
    int to;
};
constexpr Part PARTS[] = {{"early", 0, 999}, {"crowded", 9800, 10799}, {"whole", 0, WHOLE_GAME - 1}};
constexpr const char* EXTENSIONS[] = {".mp4", ".webm", ".gif"};

Engine& engine()
{
    static std::unique_ptr<Engine> shared = start_headless_engine();
    return *shared;
}

// The whole game, stored by the game's own writer in a folder of its own.
const std::string& game_file()
{
    static std::string path = [] {
        std::string folder = SCRATCH_TEMPLATE;
        if (!mkdtemp(folder.data()))
            std::abort();
        Engine& e = engine();
        prepare_endless_playback(e);
        std::string file = folder + "/whole.rep";
        if (!store_replay_file(file.c_str(), WHOLE_GAME, e.recording))
            std::abort();
        return file;
    }();
    return path;
}

std::string scratch_folder()
{
    return game_file().substr(0, game_file().find_last_of('/'));
}

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

Run run_render(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string tool = DISCS_REPLAY_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> owned = args;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) * KILOBYTE / MEGABYTE;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double megabytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / MEGABYTE : 0;
}

// The mean PSNR of the video's frames against the frames the engine draws
// for the same part; 0 when the video holds fewer, or other than the
// render's hold after them.
double mean_psnr(const std::string& video, const Part& part)
{
    Engine& e = engine();
    if (!e.load_replay(game_file().c_str()))
        return 0;
    DecodedVideo decoded(video, SCREEN_WIDTH, SCREEN_HEIGHT);
    std::vector<unsigned char> frame;
    double sum = 0;
    int compared = 0;
    bool short_video = false;
    UnpacedFrames drawn(true);
    e.play_back(drawn, [&](const Engine& played) {
        int index = played.score - 1;
        if (index < part.from)
            return true;
        if (!decoded.next(frame)) {
            short_video = true;
            return false;
        }
        sum += psnr_against(frame, [&](int x, int y) { return getpixel(played.buf, x, y); }, SCREEN_WIDTH,
                            SCREEN_HEIGHT);
        ++compared;
        return index < part.to;
    });
    int held = 0;
    while (decoded.next(frame))
        ++held;
    return short_video || compared == 0 || held != DEFAULT_HOLD_FRAMES ? 0 : sum / compared;
}

void BM_Render(benchmark::State& state)
{
    const Part& part = PARTS[state.range(0)];
    std::string extension = EXTENSIONS[state.range(1)];
    std::string out = scratch_folder() + "/" + part.name + extension;
    Run run;
    for (auto _ : state) {
        run = run_render({"render", game_file(), out, "--from", std::to_string(part.from), "--to",
                          std::to_string(part.to)});
        state.SetIterationTime(run.seconds);
    }
    if (!run.ok)
        state.SkipWithError("discs-replay render failed");
    state.SetLabel(std::string(part.name) + extension);
    state.counters["MB"] = megabytes(out);
    state.counters["peak_MB"] = run.peak_mb;
    if (extension != ".gif")
        state.counters["PSNR_dB"] = mean_psnr(out, part);
    std::remove(out.c_str());
}

} // namespace

BENCHMARK(BM_Render)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(game_file().c_str());
    rmdir(scratch_folder().c_str());
    return 0;
}
