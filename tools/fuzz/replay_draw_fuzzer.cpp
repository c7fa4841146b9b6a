// Fuzzes what a shared replay file reaches in the game's drawing: the file
// read by the game's own functions from a real file, and the opening of its
// playback through the game's own loop, the first DRAWN_FRAMES frames drawn
// into a 640x480 buffer, so that the sizes and positions a file gives its
// discs reach the library's drawing as they do in the game. That buffer lies
// inside a larger bitmap whose margin must stay as it was: the library is
// not instrumented, so a write just past the buffer would otherwise go
// unseen.
//
// Beyond crashes and sanitizer findings it checks what replay_fuzzer checks
// of the reading, that the drawing stays in its buffer, and that a playback
// ends within its frames or on a disc of unknown kind.

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "files/replay_file.h"
#include "pictures/frame_renderer.h"
#include "rules/engine.h"
#include "fuzz_checks.h"
#include "headless.h"

// One frame past the first level, so that a second disc row is drawn too.
constexpr int DRAWN_FRAMES = LEVEL_FRAMES + 1;

namespace {

constexpr int MARGIN = 32;
constexpr int MARGIN_COLOUR = 0x5a5a;

FrameRenderer* renderer = nullptr;
std::string input_path;
int input_fd = -1;

// A memory file, reached through a path like any other file; it is the
// process's own, so parallel fuzzing jobs never share one and nothing is
// left behind when a job ends on a crash.
void open_input_file()
{
    input_fd = memfd_create("replay", 0);
    expect(input_fd >= 0, "cannot make the input file");
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
}

void write_input_file(const std::uint8_t* data, std::size_t size)
{
    expect(ftruncate(input_fd, 0) == 0, "cannot empty the input file");
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(input_fd, data + done, size - done, static_cast<off_t>(done));
        expect(n > 0, "cannot write the input file");
        done += static_cast<std::size_t>(n);
    }
}

void check_file_reading(const std::uint8_t* data, std::size_t size)
{
    auto recording = std::make_unique<Recording>();
    ReplayRead read;
    bool loaded = load_replay_file(input_path.c_str(), *recording, read);
    check_reading(data, size, loaded, read, *recording);
    expect(read_stored_score(input_path.c_str()) == read.stored_score, "stored score misread");
}

// The frames, drawn into a buffer inside a margin.
class FramedFrames {
public:
    FramedFrames()
        : canvas_(create_bitmap(SCREEN_WIDTH + 2 * MARGIN, SCREEN_HEIGHT + 2 * MARGIN)),
          field_(create_sub_bitmap(canvas_, MARGIN, MARGIN, SCREEN_WIDTH, SCREEN_HEIGHT))
    {
    }

    void show(const Engine& played) { renderer->draw_frame(played, field_); }

    void clear_margin() { clear_to_color(canvas_, MARGIN_COLOUR); }

    bool margin_untouched() const
    {
        for (int y = 0; y < canvas_->h; ++y)
            for (int x = 0; x < canvas_->w; ++x)
                if (!in_field(x, y) && _getpixel16(canvas_, x, y) != MARGIN_COLOUR)
                    return false;
        return true;
    }

private:
    static bool in_field(int x, int y)
    {
        return x >= MARGIN && x < MARGIN + SCREEN_WIDTH && y >= MARGIN && y < MARGIN + SCREEN_HEIGHT;
    }

    BITMAP* canvas_;
    BITMAP* field_;
};

FramedFrames* framed = nullptr;

int play(Engine& engine)
{
    framed->clear_margin();
    engine.play_back();
    int result = play_through(engine, [](const Engine& played) {
        framed->show(played);
        return played.getScore() < DRAWN_FRAMES;
    });
    expect(framed->margin_untouched(), "drawing went past the buffer");
    return result;
}

void check_playback()
{
    const std::unique_ptr<Recording> recording = read_recording_file(input_path.c_str());
    if (!recording)
        return;
    auto engine = std::make_unique<Engine>();
    engine->load_recording(*recording);
    int result = play(*engine);
    if (engine->ended_awry()) {
        expect(has_unknown_kind(engine->getRecording()), "a run ended awry without a disc of unknown kind");
        return;
    }
    expect(result >= 1 && result <= DRAWN_FRAMES, "a playback ended outside its frames");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    start_headless_drawing();
    renderer = new FrameRenderer;
    framed = new FramedFrames;
    open_input_file();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write_input_file(data, size);
    check_file_reading(data, size);
    check_playback();
    return 0;
}
