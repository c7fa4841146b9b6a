#include "render_replay.h"

#include <algorithm>
#include <allegro.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "system/command_line.h"
#include "pictures/frame_renderer.h"
#include "rules/engine.h"
#include "rules/replay_check.h"
#include "gif_render.h"
#include "headless.h"
#include "system/clock.h"
#include "system/safe_file.h"
#include "playback_frames.h"
#include "replay_manual.h"
#include "video_render.h"

namespace {

constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_CANNOT_RENDER = 2;
constexpr int PROGRESS_BAR_WIDTH = 30;
constexpr int PERCENT = 100;
constexpr int HALF = 2;
constexpr int MIN_SCALE = 2;
constexpr int MAX_SCALE = 4;
constexpr double DEFAULT_HOLD_SECONDS = 2;
constexpr double MAX_HOLD_SECONDS = 60;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr int MAX_THREADS = 64;
constexpr int MIN_MEMORY_MB = 1;
constexpr int MAX_MEMORY_MB = 1 << 20;
// A video's parts: 10 s of frames at least, about two cores for each (an
// odd core one part more, since an encoder's threads and its part's drawing
// wait on each other part of the time), and an encoder of each never more
// than the threads a frame of 640x480 keeps busy.
constexpr int MIN_PART_FRAMES = 500;
constexpr int CORES_PER_PART = 2;
constexpr int MAX_PARTS = 4;
constexpr int MAX_ENCODER_THREADS = 4;

// A video render's peak memory, as the system counts the process's
// resident pages, measured on the longest game at each number of parts and
// encoder threads near 150 MB, at the game's size, half and twice, and
// rounded up: the process with its libraries (most of them FFmpeg's) and
// the engine that rehearses and the game's pictures every part draws from;
// then for each part its engine and what its encoder makes whatever the
// size, the encoder's frames, and for every thread of it past the first
// what the thread keeps whatever the size (VP9's) and more frames (x264's).
// The frames grow with the video's pixels; the encoders make them when they
// start or soon after, whatever the frames show.
constexpr int PROCESS_MB = 36;
struct EncoderMemory {
    int part_mb;
    int frames_mb;
    int thread_mb;
    int thread_frames_mb;
};
constexpr EncoderMemory H264_MEMORY = {4, 17, 0, 6};
constexpr EncoderMemory VP9_MEMORY = {16, 27, 7, 0};

// Frames done of the total on standard error, with the rate and the time
// left, redrawn in place when the percentage moves; only for a person
// watching a terminal. The render's threads each count their frames.
class Progress {
public:
    explicit Progress(int total) : total_(total), shown_(isatty(STDERR_FILENO) == 1), started_ms_(clock_ms()) {}

    void advance()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        int percent = done_ * PERCENT / total_;
        if (!shown_ || percent == percent_)
            return;
        percent_ = percent;
        int filled = done_ * PROGRESS_BAR_WIDTH / total_;
        std::string bar = std::string(filled, '#') + std::string(PROGRESS_BAR_WIDTH - filled, '.');
        int digits = static_cast<int>(std::to_string(total_).size());
        double seconds = std::max(1, clock_ms() - started_ms_) / static_cast<double>(MS_PER_SECOND);
        double rate = done_ / seconds;
        int left = static_cast<int>(std::lround((total_ - done_) / rate));
        std::fprintf(stderr, "\rframe %*d of %d [%s] %3d%% %5.0f frames/s, %d:%02d left", digits, done_, total_,
                     bar.c_str(), percent, rate, left / SECONDS_PER_MINUTE, left % SECONDS_PER_MINUTE);
        std::fflush(stderr);
    }

    void finish() const
    {
        if (shown_)
            std::fputc('\n', stderr);
    }

private:
    int total_;
    bool shown_;
    int started_ms_;
    std::mutex mutex_;
    int done_ = 0;
    int percent_ = -1;
};

bool parse_int(const char* text, int low, int high, int& number)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (*end || errno == ERANGE || value < low || value > high)
        return false;
    number = static_cast<int>(value);
    return true;
}

// Seconds as the nearest whole number of the game's frames.
int frames_of_seconds(double seconds)
{
    return static_cast<int>(std::lround(seconds * MS_PER_SECOND / FRAME_MS));
}

bool parse_hold(const char* text, int& frames)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    if (*end || !(seconds >= 0 && seconds <= MAX_HOLD_SECONDS))
        return false;
    frames = frames_of_seconds(seconds);
    return true;
}

// What an option's value must be, for the message when it is not.
std::string value_wanted_by(const std::string& option)
{
    if (option == "--scale")
        return "a whole number from " + std::to_string(MIN_SCALE) + " to " + std::to_string(MAX_SCALE);
    if (option == "--hold")
        return "seconds, from 0 to " + std::to_string(static_cast<int>(MAX_HOLD_SECONDS));
    if (option == "--threads")
        return "a whole number from 1 to " + std::to_string(MAX_THREADS);
    if (option == "--memory")
        return "megabytes, a whole number from " + std::to_string(MIN_MEMORY_MB) + " to " +
               std::to_string(MAX_MEMORY_MB);
    return "a frame number, 0 or more";
}

int cannot_render(const std::string& message)
{
    say_failure(message);
    return EXIT_CANNOT_RENDER;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// An empty file holds nothing to lose; a missing one, or one that is no
// plain file, is left to the writing, which refuses what it cannot replace.
bool holds_something_else(const std::string& path, OutputFormat format)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    std::vector<unsigned char> first_bytes;
    return !read_plain_file(path.c_str(), FORMAT_SIGNATURE_BYTES, first_bytes) ||
           !holds_format(first_bytes, format);
}

// Plays the recording once without drawing, which costs a few hundredths
// of a second, so that a file the game would end on is refused before any
// drawing and the progress knows its total.
std::unique_ptr<Engine> rehearsed(const Recording& recording)
{
    auto engine = std::make_unique<Engine>();
    engine->load_recording(recording);
    engine->play_back();
    play_through(*engine);
    return engine;
}

// The cores this process may run on, which taskset may have narrowed.
int usable_cores()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return std::max(1, CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

int rounded_up(int cores, int share)
{
    return (cores + share - 1) / share;
}

int video_memory_mb(const VideoRequest& video, int parts, int threads)
{
    EncoderMemory encoder = video.kind == VideoKind::MP4 ? H264_MEMORY : VP9_MEMORY;
    double pixels = video.scale.screens();
    double part_mb = encoder.part_mb + (threads - 1) * encoder.thread_mb +
                     (encoder.frames_mb + (threads - 1) * encoder.thread_frames_mb) * pixels;
    return PROCESS_MB + static_cast<int>(std::ceil(parts * part_mb));
}

// Parts of at least a few seconds each, about two cores for each; more
// parts than MAX_PARTS would gain little and cost each its encoder's memory.
// Within the memory asked for, parts come first (they share out the drawing
// and the encoding, where an encoder's threads share out only the encoding),
// then each encoder's threads; at the least one part on one thread, however
// little memory is asked for. Parts asked for by --threads are kept.
VideoRequest video_request(const RenderRequest& request, int to)
{
    VideoRequest video;
    video.kind = request.format == OutputFormat::MP4 ? VideoKind::MP4 : VideoKind::WEBM;
    video.scale = request.scale;
    video.first = request.from;
    video.last = to;
    video.hold_frames = request.hold_frames;
    int cores = usable_cores();
    int frames = to - request.from + 1;
    auto fits = [&](int parts, int threads) { return video_memory_mb(video, parts, threads) <= request.memory_mb; };
    video.parts = request.threads;
    if (video.parts == 0) {
        video.parts = std::clamp(std::min(rounded_up(cores, CORES_PER_PART), frames / MIN_PART_FRAMES), 1, MAX_PARTS);
        while (video.parts > 1 && !fits(video.parts, 1))
            --video.parts;
    }
    // One encoder keeps the threads it always had, however few the cores.
    int most_threads = std::min(MAX_ENCODER_THREADS, busy_encoder_threads(video));
    video.encoder_threads =
        video.parts == 1 ? most_threads : std::clamp(rounded_up(cores, video.parts), 1, most_threads);
    while (video.encoder_threads > 1 && !fits(video.parts, video.encoder_threads))
        --video.encoder_threads;
    return video;
}

// A GIF render's peak memory, measured on the longest game's most crowded
// frames at half, the game's size and four times it, on 1 to 14 threads,
// and rounded up: the process, then for each thread its playback, its
// frames and about a run of images, which grow with the GIF's pixels.
constexpr int GIF_THREAD_KB = 6000;
constexpr int GIF_THREAD_KB_PER_SCREEN = 200;
constexpr int KB_PER_MB = 1000;

// A thread a core, as many as fit in the memory asked for, one at the
// least; threads asked for by --threads are kept.
int gif_threads(const RenderRequest& request)
{
    if (request.threads > 0)
        return request.threads;
    long thread_kb = GIF_THREAD_KB + std::lround(request.scale.screens() * GIF_THREAD_KB_PER_SCREEN);
    long fitting = (static_cast<long>(request.memory_mb) - PROCESS_MB) * KB_PER_MB / thread_kb;
    return static_cast<int>(std::clamp<long>(fitting, 1, usable_cores()));
}

void render_gif(const Recording& recording, const FrameRenderer& renderer, const RenderRequest& request, int to,
                ReplacementFile& out, Progress& progress)
{
    FramePalette palette = palette_for(renderer);
    GifRender gif(palette, request.scale, gif_threads(request), out);
    gif.write(recording, renderer, request.from, to, request.hold_frames, [&] { progress.advance(); });
}

} // namespace

// From what the game draws a frame from: its background, the pointer and
// the discs' sprites that could be loaded. The score's white the palette
// keeps by itself.
FramePalette palette_for(const FrameRenderer& renderer)
{
    std::vector<ShownPicture> pictures{{renderer.background(), false}, {renderer.pointer(), true}};
    for (int kind : DISC_KINDS)
        if (BITMAP* sprite = renderer.disc_sprite(kind))
            pictures.push_back({sprite, true});
    return FramePalette(pictures);
}

std::string parse_render_request(int argc, char** argv, RenderRequest& request)
{
    std::vector<std::string> files;
    bool half = false;
    bool scaled = false;
    request.hold_frames = frames_of_seconds(DEFAULT_HOLD_SECONDS);
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() { return i + 1 < argc ? argv[++i] : nullptr; };
        bool parsed = true;
        if (arg == "--half")
            half = true;
        else if (arg == "--force")
            request.force = true;
        else if (arg == "--from")
            parsed = parse_int(value(), 0, INT_MAX, request.from);
        else if (arg == "--to")
            parsed = parse_int(value(), 0, INT_MAX, request.to);
        else if (arg == "--scale") {
            scaled = true;
            parsed = parse_int(value(), MIN_SCALE, MAX_SCALE, request.scale.up);
        } else if (arg == "--hold")
            parsed = parse_hold(value(), request.hold_frames);
        else if (arg == "--threads")
            parsed = parse_int(value(), 1, MAX_THREADS, request.threads);
        else if (arg == "--memory")
            parsed = parse_int(value(), MIN_MEMORY_MB, MAX_MEMORY_MB, request.memory_mb);
        else if (is_option(arg))
            return "unknown option " + arg;
        else
            files.push_back(arg);
        if (!parsed)
            return arg + " needs " + value_wanted_by(arg);
    }
    if (files.size() != 2)
        return "render needs a replay file and a file to write";
    if (request.from > request.to)
        return "--to is before --from";
    if (half && scaled)
        return "--half and --scale do not go together";
    if (!format_of_name(files[1], request.format))
        return files[1] + ": the name must end in .mp4, .webm or .gif";
    if (half)
        request.scale.down = HALF;
    request.replay = files[0];
    request.out = files[1];
    return "";
}

std::string refusal_of_output(const RenderRequest& request)
{
    if (same_file(request.replay, request.out))
        return request.out + ": is the replay file itself; give another name";
    if (request.force)
        return "";
    if (holds_something_else(request.out, request.format))
        return request.out + ": exists and is no " + format_name(request.format) +
               "; it is replaced only with --force";
    return "";
}

int render_replay(const Recording& recording, const FrameRenderer& renderer, const RenderRequest& request)
{
    const std::unique_ptr<Engine> rehearsal = rehearsed(recording);
    const int frames = rehearsal->getScore();
    if (rehearsal->ended_awry())
        return cannot_render(request.replay + ": cannot be played: " + unknown_kind_problem(frames));
    if (request.from >= frames)
        return cannot_render(request.replay + ": the playback has " + std::to_string(frames) +
                             " frames, none from frame " + std::to_string(request.from) + " on");
    int to = std::min(request.to, frames - 1);
    ReplacementFile out(request.out);
    if (!out.ok())
        return cannot_render(request.out + ": cannot be written: " + std::strerror(errno));
    Progress progress(to - request.from + 1);
    try {
        if (request.format == OutputFormat::GIF)
            render_gif(recording, renderer, request, to, out, progress);
        else
            render_video(video_request(request, to), recording, renderer, out, [&] { progress.advance(); });
    } catch (const SinkFailure& failure) {
        progress.finish();
        return cannot_render(request.out + ": cannot be written (" + failure.what() + ")");
    }
    progress.finish();
    if (!out.commit())
        return cannot_render(request.out + ": cannot be written: " + std::strerror(errno));
    return EXIT_WRITTEN;
}
