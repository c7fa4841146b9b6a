#include "render_replay.h"

#include <algorithm>
#include <allegro.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Assets.h"
#include "Circle.h"
#include "Engine.h"
#include "gif_render.h"
#include "headless.h"
#include "platform/safe_file.h"

namespace {

constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_CANNOT_RENDER = 2;
constexpr Asset DISC_SPRITES[] = {Asset::CHASER_SPRITE, Asset::STRAIGHT_SPRITE};
constexpr int PROGRESS_BAR_WIDTH = 30;
constexpr int PERCENT = 100;

struct BitmapDeleter {
    void operator()(BITMAP* bitmap) const { destroy_bitmap(bitmap); }
};
using OwnedBitmap = std::unique_ptr<BITMAP, BitmapDeleter>;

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

bool parse_frame(const char* text, int& frame)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (*end || errno == ERANGE || value < 0 || value > INT_MAX)
        return false;
    frame = static_cast<int>(value);
    return true;
}

int cannot_render(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return EXIT_CANNOT_RENDER;
}

// Plays the recording once without drawing, which costs a few hundredths
// of a second, so that a file the game would end on is refused before any
// drawing and the progress knows its total.
int rehearse(Engine& engine)
{
    UnpacedFrames undrawn(false);
    return engine.play_back(undrawn);
}

std::vector<unsigned char> render_frames(Engine& engine, int from, int to, FrameSize size)
{
    FramePalette palette = palette_for(engine);
    GifAnimation gif(palette, size);
    Progress progress(to - from + 1);
    UnpacedFrames drawn(true);
    engine.play_back(drawn, [&](const Engine& played) {
        int frame = played.score - 1;
        if (frame >= from) {
            gif.add_frame(played.buf);
            progress.advance();
        }
        return frame < to;
    });
    progress.finish();
    return gif.finish();
}

} // namespace

// From what the game draws a frame from: its background, the pointer and
// the discs' sprites, loaded as the discs load them. The score's white the
// palette keeps by itself.
FramePalette palette_for(const Engine& engine)
{
    std::vector<ShownPicture> pictures{{engine.bg, false}, {engine.mouseBmp, true}};
    std::vector<OwnedBitmap> sprites;
    for (Asset sprite : DISC_SPRITES) {
        PALETTE file_palette;
        sprites.emplace_back(load_bitmap(asset_path(sprite).c_str(), file_palette));
        if (sprites.back())
            pictures.push_back({sprites.back().get(), true});
    }
    return FramePalette(pictures);
}

bool parse_render_request(int argc, char** argv, RenderRequest& request)
{
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--half")
            request.half = true;
        else if (arg == "--from" || arg == "--to") {
            if (!parse_frame(i + 1 < argc ? argv[++i] : nullptr, arg == "--from" ? request.from : request.to))
                return false;
        } else if (arg.rfind("--", 0) == 0)
            return false;
        else
            files.push_back(arg);
    }
    if (files.size() != 2 || request.from > request.to)
        return false;
    request.replay = files[0];
    request.gif = files[1];
    return true;
}

int render_replay(Engine& engine, const RenderRequest& request)
{
    int frames = rehearse(engine);
    if (engine.awry)
        return cannot_render(UNKNOWN_KIND_FAULT);
    if (request.from >= frames)
        return cannot_render(request.replay + ": the playback has " + std::to_string(frames) +
                             " frames, none from frame " + std::to_string(request.from) + " on");
    int to = std::min(request.to, frames - 1);
    FrameSize size = request.half ? FrameSize::HALF : FrameSize::FULL;
    if (!replace_file(request.gif.c_str(), render_frames(engine, request.from, to, size)))
        return cannot_render(request.gif + ": cannot be written");
    return EXIT_WRITTEN;
}
