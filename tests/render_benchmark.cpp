// How discs-replay render fares on a whole game (a disc more every 200
// frames, up to 100, in which the pointer stays outside the field, so that
// all 19,900 frames are played) for every format: the real executable on
// three parts of it, an early 1,000 frames, 1,000 frames at 50 discs and the
// whole game. Each run reports its wall time, the file's size, the
// process's peak resident memory and, for a video, the mean PSNR of its
// frames decoded by ffmpeg against the game's own drawing of them.
//
// DISCS_REFERENCE_REPLAY=PATH adds the same runs of another discs-replay.
//
// The same frames fed to the ffmpeg program with the same encoder settings,
// which has to read them.
//
// The colour conversion alone, by the render's table and by swscale as the
// render converted before (the game's pixels expanded to 32 bits, then
// converted and scaled in one pass), on a frame with 50 discs: the time a
// frame and how far the two pictures are apart.

#include <algorithm>
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "files/replay_file.h"
#include "pictures/frame_buffer.h"
#include "pictures/frame_renderer.h"
#include "rules/engine.h"
#include "decoded_video.h"
#include "endless_playback.h"
#include "headless.h"
#include "playback_frames.h"
#include "video_render.h"
#include "yuv_conversion.h"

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

// The pictures the game draws its frames with, the library started for them.
const FrameRenderer& renderer()
{
    static const std::unique_ptr<FrameRenderer> pictures = [] {
        start_headless_drawing();
        return std::make_unique<FrameRenderer>();
    }();
    return *pictures;
}

// The whole game, stored by the game's own writer in a folder of its own.
const std::string& game_file()
{
    static std::string path = [] {
        std::string folder = SCRATCH_TEMPLATE;
        if (!mkdtemp(folder.data()))
            std::abort();
        renderer();
        std::string file = folder + "/whole.rep";
        if (!store_replay_file(file.c_str(), WHOLE_GAME, *endless_recording()))
            std::abort();
        return file;
    }();
    return path;
}

// The whole game as its file holds it.
const Recording& game_recording()
{
    static const std::unique_ptr<Recording> recording = [] {
        std::unique_ptr<Recording> read = read_recording_file(game_file().c_str());
        if (!read)
            std::abort();
        return read;
    }();
    return *recording;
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

// What a program is fed on its standard input, when anything.
using Feed = std::function<void(FILE* input)>;

Run run_program(const std::vector<std::string>& args, const Feed& feed = nullptr)
{
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int input[2] = {-1, -1};
    if (feed && pipe(input) != 0)
        std::abort();
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (feed) {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (feed) {
        close(input[0]);
        FILE* to_child = fdopen(input[1], "w");
        feed(to_child);
        std::fclose(to_child);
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

Run run_render(const std::string& tool, const std::vector<std::string>& args)
{
    std::vector<std::string> command{tool};
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command);
}

double megabytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / MEGABYTE : 0;
}

// The mean PSNR of the video's frames against the frames the game draws
// for the same part; 0 when the video holds fewer, or other than the
// render's hold after them.
double mean_psnr(const std::string& video, const Part& part)
{
    auto engine = std::make_unique<Engine>();
    engine->load_recording(game_recording());
    engine->play_back();
    const FrameBuffer buf;
    DecodedVideo decoded(video, SCREEN_WIDTH, SCREEN_HEIGHT);
    std::vector<unsigned char> frame;
    double sum = 0;
    int compared = 0;
    bool short_video = false;
    play_through(*engine, [&](const Engine& played) {
        int index = played.getScore() - 1;
        if (index < part.from)
            return true;
        if (!decoded.next(frame)) {
            short_video = true;
            return false;
        }
        renderer().draw_frame(played, buf.get());
        sum += psnr_against(frame, [&](int x, int y) { return getpixel(buf.get(), x, y); }, SCREEN_WIDTH,
                            SCREEN_HEIGHT);
        ++compared;
        return index < part.to;
    });
    int held = 0;
    while (decoded.next(frame))
        ++held;
    return short_video || compared == 0 || held != DEFAULT_HOLD_FRAMES ? 0 : sum / compared;
}

void render_part(benchmark::State& state, const std::string& tool, const std::string& label)
{
    const Part& part = PARTS[state.range(0)];
    std::string extension = EXTENSIONS[state.range(1)];
    std::string out = scratch_folder() + "/" + part.name + extension;
    Run run;
    for (auto _ : state) {
        run = run_render(tool, {"render", game_file(), out, "--from", std::to_string(part.from), "--to",
                                std::to_string(part.to)});
        state.SetIterationTime(run.seconds);
    }
    if (!run.ok)
        state.SkipWithError("discs-replay render failed");
    state.SetLabel(std::string(part.name) + extension + label);
    state.counters["MB"] = megabytes(out);
    state.counters["peak_MB"] = run.peak_mb;
    if (extension != ".gif")
        state.counters["PSNR_dB"] = mean_psnr(out, part);
    std::remove(out.c_str());
}

void BM_Render(benchmark::State& state)
{
    render_part(state, DISCS_REPLAY_TOOL, "");
}

// Another build's discs-replay, named by DISCS_REFERENCE_REPLAY (an earlier
// version, say), on the same game in the same run.
void BM_ReferenceRender(benchmark::State& state)
{
    const char* reference = std::getenv("DISCS_REFERENCE_REPLAY");
    if (!reference) {
        state.SkipWithError("DISCS_REFERENCE_REPLAY names no other discs-replay");
        for (auto _ : state) {
        }
        return;
    }
    render_part(state, reference, " by the reference");
}

// The ffmpeg program as a user would run it on the game's raw frames, with
// the render's encoder settings: the frames drawn here and piped to it as
// they are drawn, the last one held as the render holds it.
std::vector<std::string> ffmpeg_command(const std::string& extension, const std::string& out)
{
    const char* pixels = makecol16(255, 0, 0) == 0xf800 ? "rgb565le" : "bgr565le";
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", pixels, "-s",
                                     std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT), "-r", "50",
                                     "-i", "-", "-vf",
                                     "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd",
                                     "-pix_fmt", "yuv420p", "-color_range", "tv", "-colorspace", "bt709",
                                     "-color_primaries", "bt709", "-color_trc", "bt709"};
    KindSettings settings = settings_of(extension == ".mp4" ? VideoKind::MP4 : VideoKind::WEBM);
    command.insert(command.end(), {"-c:v", settings.encoder});
    for (const auto* options : {&settings.encoder_options, &settings.muxer_options})
        for (const Option& option : *options)
            command.insert(command.end(), {std::string("-") + option.name, option.value});
    command.push_back(out);
    return command;
}

void feed_frames(const Part& part, FILE* input)
{
    PlaybackFrames frames(game_recording(), renderer());
    std::vector<std::uint16_t> last(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    frames.play(part.from, part.to, [&](const BITMAP* drawn) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            std::memcpy(&last[static_cast<std::size_t>(y) * SCREEN_WIDTH], drawn->line[y],
                        SCREEN_WIDTH * sizeof(std::uint16_t));
        return std::fwrite(last.data(), sizeof(std::uint16_t), last.size(), input) == last.size();
    });
    for (int k = 0; k < DEFAULT_HOLD_FRAMES; ++k)
        std::fwrite(last.data(), sizeof(std::uint16_t), last.size(), input);
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
    const Part& part = PARTS[state.range(0)];
    std::string extension = EXTENSIONS[state.range(1)];
    std::string out = scratch_folder() + "/" + part.name + ".ffmpeg" + extension;
    Run run;
    for (auto _ : state) {
        run = run_program(ffmpeg_command(extension, out), [&](FILE* input) { feed_frames(part, input); });
        state.SetIterationTime(run.seconds);
    }
    if (!run.ok)
        state.SkipWithError("ffmpeg failed");
    state.SetLabel(std::string(part.name) + extension + " by ffmpeg");
    state.counters["MB"] = megabytes(out);
    state.counters["peak_MB"] = run.peak_mb;
    state.counters["PSNR_dB"] = mean_psnr(out, part);
    std::remove(out.c_str());
}

// A frame of the crowded part, as the render draws it.
const std::vector<std::uint16_t>& crowded_frame()
{
    static std::vector<std::uint16_t> pixels = [] {
        std::vector<std::uint16_t> frame;
        PlaybackFrames frames(game_recording(), renderer());
        frames.play(PARTS[1].from, PARTS[1].from, [&](const BITMAP* drawn) {
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                const auto* row = reinterpret_cast<const std::uint16_t*>(drawn->line[y]);
                frame.insert(frame.end(), row, row + SCREEN_WIDTH);
            }
            return true;
        });
        return frame;
    }();
    return pixels;
}

struct Planes {
    AVFrame* frame = av_frame_alloc();
    explicit Planes(FrameScale scale)
    {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = scale.width();
        frame->height = scale.height();
        if (av_frame_get_buffer(frame, 0) < 0)
            std::abort();
    }
    ~Planes() { av_frame_free(&frame); }
};

// The render's conversion before the table: 16-bit pixels expanded to BGRA
// by a table, then swscale's BT.709 conversion into the limited range.
class SwscaleConversion {
public:
    explicit SwscaleConversion(FrameScale scale) : expanded_(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT)
    {
        for (int pixel = 0; pixel < (1 << 16); ++pixel) {
            std::uint8_t bgra[] = {static_cast<std::uint8_t>(getb16(pixel)), static_cast<std::uint8_t>(getg16(pixel)),
                                   static_cast<std::uint8_t>(getr16(pixel)), UINT8_MAX};
            std::memcpy(&expansion_[static_cast<std::size_t>(pixel)], bgra, sizeof(bgra));
        }
        int flags = scale.up > 1 ? SWS_POINT : SWS_AREA;
        context_ = sws_getContext(SCREEN_WIDTH, SCREEN_HEIGHT, AV_PIX_FMT_BGRA, scale.width(), scale.height(),
                                  AV_PIX_FMT_YUV420P, flags | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(context_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    ~SwscaleConversion() { sws_freeContext(context_); }

    void convert(const std::vector<std::uint16_t>& pixels, AVFrame* picture)
    {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            expanded_[i] = expansion_[pixels[i]];
        const std::uint8_t* rows[] = {reinterpret_cast<const std::uint8_t*>(expanded_.data())};
        const int stride[] = {SCREEN_WIDTH * 4};
        sws_scale(context_, rows, stride, 0, SCREEN_HEIGHT, picture->data, picture->linesize);
    }

private:
    std::vector<std::uint32_t> expansion_ = std::vector<std::uint32_t>(1 << 16);
    std::vector<std::uint32_t> expanded_;
    SwsContext* context_ = nullptr;
};

std::vector<const std::uint16_t*> rows_of(const std::vector<std::uint16_t>& pixels)
{
    std::vector<const std::uint16_t*> rows;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        rows.push_back(pixels.data() + static_cast<std::ptrdiff_t>(y) * SCREEN_WIDTH);
    return rows;
}

// The largest difference of a sample between the two pictures, and their
// PSNR over all three planes.
void compare(const AVFrame* a, const AVFrame* b, benchmark::State& state)
{
    int largest = 0;
    double squared = 0;
    double samples = 0;
    for (int plane = 0; plane < 3; ++plane) {
        int shift = plane == 0 ? 0 : 1;
        for (int y = 0; y < a->height >> shift; ++y)
            for (int x = 0; x < a->width >> shift; ++x) {
                int d = a->data[plane][y * a->linesize[plane] + x] - b->data[plane][y * b->linesize[plane] + x];
                largest = std::max(largest, std::abs(d));
                squared += d * d;
                ++samples;
            }
    }
    state.counters["largest_difference"] = largest;
    state.counters["PSNR_dB"] = squared == 0 ? IDENTICAL_PSNR : 10 * std::log10(255.0 * 255.0 * samples / squared);
}

constexpr FrameScale CONVERSION_SCALES[] = {{1, 1}, {1, 2}, {2, 1}};

void BM_ColourConversion(benchmark::State& state)
{
    FrameScale scale = CONVERSION_SCALES[state.range(1)];
    const std::vector<std::uint16_t>& pixels = crowded_frame();
    std::vector<const std::uint16_t*> rows = rows_of(pixels);
    YuvConversion table(scale);
    SwscaleConversion swscale(scale);
    Planes by_table(scale);
    Planes by_swscale(scale);
    bool with_table = state.range(0) == 0;
    for (auto _ : state) {
        if (with_table)
            table.convert(rows.data(), by_table.frame->data, by_table.frame->linesize);
        else
            swscale.convert(pixels, by_swscale.frame);
    }
    table.convert(rows.data(), by_table.frame->data, by_table.frame->linesize);
    swscale.convert(pixels, by_swscale.frame);
    compare(by_table.frame, by_swscale.frame, state);
    state.SetLabel(std::string(with_table ? "table" : "swscale") + " " + std::to_string(scale.width()) + "x" +
                   std::to_string(scale.height()));
}

} // namespace

BENCHMARK(BM_ColourConversion)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ReferenceRender)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegCommandLine)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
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
