// Fuzzes what a shared replay file reaches: the stored score, the reading
// into the recording, and a playback through the game's own frame. Every
// input is a real file, read by the game's own functions.
//
// Built in two forms (CMakeLists.txt beside this file): with DRAWN_FRAMES 0
// it plays the whole recording as `discs-replay verify` does, drawing
// nothing; otherwise it draws the first DRAWN_FRAMES frames into the game's
// real 640x480 buffer, so that the sizes and positions a file gives its discs
// reach the library's drawing as they do in the game. That buffer lies
// inside a larger bitmap whose margin must stay as it was: the library is not
// instrumented, so a write just past the buffer would otherwise go unseen.
//
// Beyond crashes and sanitizer findings it checks what a player may count on:
// the file's fields land where the format puts them and nowhere else, and a
// playback ends within the recording or on the game's own fault.

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "Circle.h"
#include "Engine.h"
#include "headless.h"

#ifndef DRAWN_FRAMES
#error "DRAWN_FRAMES must be set: 0 plays the whole recording undrawn, otherwise the frames drawn"
#endif

namespace {

constexpr std::size_t ROW_FIELDS = MAX_CIRCLES * CIRCLE_VALS_COUNT;
constexpr std::size_t ENTRY_FIELDS = 2 * RECORDED_FRAMES;
constexpr std::size_t FIELD = REPLAY_FIELD_BYTES;
constexpr int TRAILING_ENTRIES = 5;
// What the recording holds before a load, to see which fields the load set.
constexpr int UNTOUCHED = 0x5eed0bad;
constexpr const char* UNKNOWN_KIND_FAULT = "Something has gone terrably awry.";

constexpr int MARGIN = 32;
constexpr int MARGIN_COLOUR = 0x5a5a;

Engine* engine = nullptr;
BITMAP* canvas = nullptr; // the draw form's buffer and its margin
std::string input_path;
int input_fd = -1;

void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "replay fuzzer: %s\n", what);
        std::abort();
    }
}

// The input as the file the game reads.
struct ReplayBytes {
    const std::uint8_t* data;
    std::size_t size;

    bool holds(std::size_t offset) const { return offset + FIELD <= size; }

    int field(std::size_t offset) const
    {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < FIELD; ++i)
            v |= static_cast<std::uint32_t>(data[offset + i]) << (8 * i);
        return static_cast<int>(v);
    }

    int stored_score() const { return holds(0) ? field(0) : 0; }

    std::size_t entry_fields() const
    {
        std::int64_t entries = static_cast<std::int64_t>(stored_score()) + TRAILING_ENTRIES;
        return 2 * static_cast<std::size_t>(std::clamp<std::int64_t>(entries, 0, RECORDED_FRAMES));
    }
};

// A memory file, reached through a path like any other file; it is the
// process's own, so parallel fuzzing jobs never share one and nothing is
// left behind when a job ends on a crash.
void open_input_file()
{
    input_fd = memfd_create("replay", 0);
    expect(input_fd >= 0, "cannot make the input file");
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
}

void write_input_file(const ReplayBytes& bytes)
{
    expect(ftruncate(input_fd, 0) == 0, "cannot empty the input file");
    std::size_t done = 0;
    while (done < bytes.size) {
        ssize_t n = pwrite(input_fd, bytes.data + done, bytes.size - done, static_cast<off_t>(done));
        expect(n > 0, "cannot write the input file");
        done += static_cast<std::size_t>(n);
    }
}

int* rows() { return &engine->replay_circles[0][0]; }
int* entries() { return &engine->replay_player[0][0]; }

void fill_recording(int value)
{
    std::fill(rows(), rows() + ROW_FIELDS, value);
    std::fill(entries(), entries() + ENTRY_FIELDS, value);
}

// A table of the recording after a load: the fields the file holds for it,
// up to wanted of them, and beyond those what the table held before.
void expect_table(const ReplayBytes& bytes, std::size_t offset, const int* table, std::size_t count,
                  std::size_t wanted, const char* what)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = offset + FIELD * i;
        bool from_file = i < wanted && bytes.holds(at);
        expect(table[i] == (from_file ? bytes.field(at) : UNTOUCHED), what);
    }
}

void check_reading(const ReplayBytes& bytes)
{
    const char* path = input_path.c_str();
    expect(read_stored_score(path) == bytes.stored_score(), "stored score misread");
    fill_recording(UNTOUCHED);
    expect(engine->load_replay(path) == bytes.holds(0), "a file with a score field must load, others not");
    expect_table(bytes, FIELD, rows(), ROW_FIELDS, ROW_FIELDS, "disc rows misread");
    expect_table(bytes, REPLAY_ENTRIES_OFFSET, entries(), ENTRY_FIELDS, bytes.entry_fields(),
                 "pointer entries misread");
}

void frame_the_buffer()
{
    destroy_bitmap(engine->buf);
    canvas = create_bitmap(FIELD_WIDTH + 2 * MARGIN, FIELD_HEIGHT + 2 * MARGIN);
    engine->buf = create_sub_bitmap(canvas, MARGIN, MARGIN, FIELD_WIDTH, FIELD_HEIGHT);
}

bool in_buffer(int x, int y)
{
    return x >= MARGIN && x < MARGIN + FIELD_WIDTH && y >= MARGIN && y < MARGIN + FIELD_HEIGHT;
}

bool margin_untouched()
{
    for (int y = 0; y < canvas->h; ++y)
        for (int x = 0; x < canvas->w; ++x)
            if (!in_buffer(x, y) && _getpixel16(canvas, x, y) != MARGIN_COLOUR)
                return false;
    return true;
}

bool has_unknown_kind()
{
    return std::any_of(std::begin(engine->replay_circles), std::end(engine->replay_circles), [](const int* row) {
        return row[AI_TYPE] != AI_STRAIGHT && row[AI_TYPE] != AI_CHASER;
    });
}

PlaybackOutcome play()
{
    if (DRAWN_FRAMES == 0)
        return play_back(*engine);
    return play_back(*engine, [](const Engine& played) { return played.score < DRAWN_FRAMES; });
}

// The playback starts from the recording the file leaves, over what the
// engine held when it was made, so that an input always plays the same.
void check_playback()
{
    fill_recording(0);
    if (!engine->load_replay(input_path.c_str()))
        return;
    if (canvas)
        clear_to_color(canvas, MARGIN_COLOUR);
    PlaybackOutcome outcome = play();
    expect(!canvas || margin_untouched(), "drawing went past the buffer");
    if (outcome.faulted) {
        expect(outcome.fault == UNKNOWN_KIND_FAULT && has_unknown_kind(), "a fault without a disc of unknown kind");
        return;
    }
    int frames = DRAWN_FRAMES == 0 ? RECORDED_FRAMES : DRAWN_FRAMES;
    expect(outcome.result >= 1 && outcome.result <= frames, "a playback ended outside its recording");
}

// start_headless_engine() works in the game's folder; libFuzzer's corpus and
// artifact paths are relative to where it was started.
void start_engine()
{
    char cwd[PATH_MAX];
    expect(getcwd(cwd, sizeof(cwd)) != nullptr, "cannot tell the working folder");
    engine = start_headless_engine();
    // The disc sprites are loaded with the first disc, from the game's folder.
    engine->REPLAY = true;
    engine->init_game();
    if (DRAWN_FRAMES == 0)
        skip_drawing(*engine);
    else
        frame_the_buffer();
    expect(chdir(cwd) == 0, "cannot go back to the working folder");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    start_engine();
    open_input_file();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReplayBytes bytes{data, size};
    write_input_file(bytes);
    check_reading(bytes);
    check_playback();
    return 0;
}
