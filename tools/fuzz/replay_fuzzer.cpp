// Fuzzes what a shared replay file reaches: the stored score, the reading
// into the recording, and a playback through the game's own loop. Every
// input is a real file, read by the game's own functions.
//
// Built in two forms (CMakeLists.txt beside this file): with DRAWN_FRAMES 0
// it plays the whole recording as `discs-replay verify` does, ticks only;
// otherwise it also draws the first DRAWN_FRAMES frames into a 640x480
// buffer, so that the sizes and positions a file gives its discs reach the
// library's drawing as they do in the game. That buffer lies inside a
// larger bitmap whose margin must stay as it was: the library is not
// instrumented, so a write just past the buffer would otherwise go unseen.
//
// Beyond crashes and sanitizer findings it checks what a player may count on:
// the file's fields land where the format puts them and nowhere else, and a
// playback ends within the recording or on a disc of unknown kind.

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

#include "Circle.h"
#include "Engine.h"
#include "headless.h"

#ifndef DRAWN_FRAMES
#error "DRAWN_FRAMES must be set: 0 plays the whole recording undrawn, otherwise the frames drawn"
#endif

namespace {

constexpr int MARGIN = 32;
constexpr int MARGIN_COLOUR = 0x5a5a;

Engine* engine = nullptr;
std::string input_path;
int input_fd = -1;

void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "replay fuzzer: %s\n", what);
        std::abort();
    }
}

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

// Writing back what was read gives the file's bytes wherever the file holds
// whole fields and zeros wherever it does not; and nothing past the entries
// its score calls for is set.
void check_reading(const std::uint8_t* data, std::size_t size)
{
    auto recording = std::make_unique<Recording>();
    ReplayRead read;
    bool loaded = load_replay_file(input_path.c_str(), *recording, read);
    expect(loaded == (size >= REPLAY_FIELD_BYTES), "a file with a score field must load, others not");
    expect(read_stored_score(input_path.c_str()) == read.stored_score, "stored score misread");
    if (!loaded)
        return;
    std::vector<unsigned char> again = encode_replay(read.stored_score, *recording);
    std::size_t whole = std::min(size, MAX_REPLAY_BYTES) / REPLAY_FIELD_BYTES * REPLAY_FIELD_BYTES;
    for (std::size_t i = 0; i < again.size(); ++i)
        expect(again[i] == (i < whole ? data[i] : 0), "a field misread");
    const int* entries = &recording->replay_player[0][0];
    const int* past_read = entries + ENTRY_VALS_COUNT * replay_entries_for_score(read.stored_score);
    expect(std::all_of(past_read, entries + ENTRY_VALS_COUNT * RECORDED_FRAMES, [](int v) { return v == 0; }),
           "an entry past the file's score set");
}

// The draw form's frames: drawn into a buffer inside a margin.
class FramedFrames : public FramePacing {
public:
    FramedFrames()
        : canvas_(create_bitmap(FIELD_WIDTH + 2 * MARGIN, FIELD_HEIGHT + 2 * MARGIN)),
          field_(create_sub_bitmap(canvas_, MARGIN, MARGIN, FIELD_WIDTH, FIELD_HEIGHT))
    {
    }

    PointerMove next_move(const Engine&) override { return {}; }
    void show(Engine& played) override { played.draw_frame(field_); }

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
        return x >= MARGIN && x < MARGIN + FIELD_WIDTH && y >= MARGIN && y < MARGIN + FIELD_HEIGHT;
    }

    BITMAP* canvas_;
    BITMAP* field_;
};

FramedFrames* framed = nullptr;

bool has_unknown_kind()
{
    const auto& rows = engine->recording.replay_circles;
    return std::any_of(std::begin(rows), std::end(rows), [](const int* row) {
        return row[AI_TYPE] != AI_STRAIGHT && row[AI_TYPE] != AI_CHASER;
    });
}

int play()
{
    if (DRAWN_FRAMES == 0) {
        UnpacedFrames undrawn(false);
        return engine->play_back(undrawn);
    }
    framed->clear_margin();
    int result = engine->play_back(*framed, [](const Engine& played) { return played.score < DRAWN_FRAMES; });
    expect(framed->margin_untouched(), "drawing went past the buffer");
    return result;
}

void check_playback()
{
    if (!engine->load_replay(input_path.c_str()))
        return;
    int result = play();
    if (engine->awry) {
        expect(has_unknown_kind(), "a run ended awry without a disc of unknown kind");
        return;
    }
    int frames = DRAWN_FRAMES == 0 ? RECORDED_FRAMES : DRAWN_FRAMES;
    expect(result >= 1 && result <= frames, "a playback ended outside its recording");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine = start_headless_engine().release();
    if (DRAWN_FRAMES != 0)
        framed = new FramedFrames;
    open_input_file();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write_input_file(data, size);
    check_reading(data, size);
    check_playback();
    return 0;
}
