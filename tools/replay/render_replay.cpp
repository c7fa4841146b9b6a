#include "render_replay.h"

#include <algorithm>
#include <allegro.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CommandLine.h"
#include "Engine.h"
#include "gif_render.h"
#include "headless.h"
#include "platform/safe_file.h"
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
constexpr double MS_PER_SECOND = 1000;

// Frames done of the total on standard error, redrawn in place when the
// percentage moves; only for a person watching a terminal.
class Progress {
public:
    explicit Progress(int total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

    void advance()
    {
        ++done_;
        int percent = done_ * PERCENT / total_;
        if (!shown_ || percent == percent_)
            return;
        percent_ = percent;
        int filled = done_ * PROGRESS_BAR_WIDTH / total_;
        std::string bar = std::string(filled, '#') + std::string(PROGRESS_BAR_WIDTH - filled, '.');
        int digits = static_cast<int>(std::to_string(total_).size());
        std::fprintf(stderr, "\rframe %*d of %d [%s] %3d%%", digits, done_, total_, bar.c_str(), percent);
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
    return "a frame number, 0 or more";
}

int cannot_render(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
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
int rehearse(Engine& engine)
{
    UnpacedFrames undrawn(false);
    return engine.play_back(undrawn);
}

// Unpaced frames, drawn only from the first frame the render writes: the
// frames before it need only their ticks.
class FramesFrom : public FramePacing {
public:
    explicit FramesFrom(int first) : first_(first) {}
    PointerMove next_move(const Engine&) override { return {}; }
    void show(Engine& engine) override
    {
        if (frame_of(engine) >= first_)
            engine.draw_frame(engine.buf);
    }

    // The frame the engine has just played: the one that shows its score.
    static int frame_of(const Engine& engine) { return engine.score - 1; }

private:
    int first_;
};

std::unique_ptr<FrameSink> sink_for(const RenderRequest& request, const FramePalette* palette,
                                    ReplacementFile& out)
{
    switch (request.format) {
    case OutputFormat::GIF:
        return std::make_unique<GifSink>(*palette, request.scale, out);
    case OutputFormat::MP4:
        return std::make_unique<VideoSink>(VideoKind::MP4, request.scale, out);
    case OutputFormat::WEBM:
        return std::make_unique<VideoSink>(VideoKind::WEBM, request.scale, out);
    }
    throw SinkFailure("no writer for the format");
}

// The frames from..to of the playback into the sink, as they are played.
void render_frames(Engine& engine, int from, int to, FrameSink& sink)
{
    Progress progress(to - from + 1);
    FramesFrom pacing(from);
    engine.play_back(pacing, [&](const Engine& played) {
        int frame = FramesFrom::frame_of(played);
        if (frame >= from) {
            sink.add_frame(played.buf);
            progress.advance();
        }
        return frame < to;
    });
    progress.finish();
}

} // namespace

// From what the game draws a frame from: its background, the pointer and
// the discs' sprites that could be loaded. The score's white the palette
// keeps by itself.
FramePalette palette_for(const Engine& engine)
{
    const FrameRenderer& renderer = engine.renderer();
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
    if (request.force)
        return "";
    if (same_file(request.replay, request.out))
        return request.out + ": is the replay file itself; give another name";
    if (holds_something_else(request.out, request.format))
        return request.out + ": exists and is no " + format_name(request.format) +
               "; it is replaced only with --force";
    return "";
}

int render_replay(Engine& engine, const RenderRequest& request)
{
    int frames = rehearse(engine);
    if (engine.awry)
        return cannot_render(request.replay + ": cannot be played: " + unknown_kind_problem(frames));
    if (request.from >= frames)
        return cannot_render(request.replay + ": the playback has " + std::to_string(frames) +
                             " frames, none from frame " + std::to_string(request.from) + " on");
    int to = std::min(request.to, frames - 1);
    std::unique_ptr<FramePalette> palette;
    if (request.format == OutputFormat::GIF)
        palette = std::make_unique<FramePalette>(palette_for(engine));
    ReplacementFile out(request.out);
    if (!out.ok())
        return cannot_render(request.out + ": cannot be written");
    try {
        std::unique_ptr<FrameSink> sink = sink_for(request, palette.get(), out);
        render_frames(engine, request.from, to, *sink);
        sink->finish(request.hold_frames);
    } catch (const SinkFailure& failure) {
        return cannot_render(request.out + ": cannot be written (" + failure.what() + ")");
    }
    if (!out.commit())
        return cannot_render(request.out + ": cannot be written");
    return EXIT_WRITTEN;
}
