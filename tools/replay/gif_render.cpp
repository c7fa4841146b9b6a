#include "gif_render.h"

#include <algorithm>
#include <allegro.h>
#include <cerrno>
#include <cstring>
#include <gif_lib.h>
#include <string>

#include "gif_compression.h"
#include "playback_frames.h"
#include "rules/engine.h"
#include "system/safe_file.h"

namespace {

constexpr int CENTISECOND_MS = 10;
constexpr int FRAME_DELAY = FRAME_MS / CENTISECOND_MS;
constexpr int COLOUR_RESOLUTION = 8;
constexpr int BACKGROUND_INDEX = 0;
constexpr unsigned char EXTENSION_INTRODUCER = 0x21;
constexpr unsigned char IMAGE_INTRODUCER = 0x2c;
constexpr unsigned char BLOCK_TERMINATOR = 0;
// An image descriptor's last byte: no palette of its own, not interlaced.
constexpr unsigned char IMAGE_FLAGS = 0;
constexpr int BYTE_BITS = 8;
constexpr int GCB_BYTES = 4;
// The application extension browsers and viewers read the loop count from.
constexpr char LOOP_APPLICATION[] = "NETSCAPE2.0";
constexpr int LOOP_APPLICATION_LENGTH = sizeof(LOOP_APPLICATION) - 1;
constexpr unsigned char LOOP_FOREVER[] = {1, 0, 0};
// giflib hands over a few hundred bytes at a time.
constexpr std::size_t WRITE_BLOCK_BYTES = 1 << 16;
// Runs made or being made beyond one a thread, so that a thread that is
// done need not wait for the oldest run to be written.
constexpr std::size_t SPARE_RUNS = 2;
// A run's frames, as many as 32 of the game's size: the frame before a run
// is drawn again for it, and a run's images wait for the runs before them.
constexpr int RUN_PIXELS = 32 * SCREEN_WIDTH * SCREEN_HEIGHT;
// A run's bytes are held for an eighth more than the thread's last run.
constexpr std::size_t RUN_BYTES_MARGIN = 8;

[[noreturn]] void gif_failed(int error)
{
    throw SinkFailure(std::string("GIF encoding failed: ") + GifErrorString(error));
}

[[noreturn]] void write_failed()
{
    throw SinkFailure(std::string("the file cannot be written: ") + std::strerror(errno));
}

void check(int status, const GifFileType* gif)
{
    if (status == GIF_ERROR)
        gif_failed(gif->Error);
}

ColorMapObject* colour_map_of(const FramePalette& palette)
{
    std::vector<GifColorType> colours;
    for (const Rgb& entry : palette.colours())
        colours.push_back({entry.r, entry.g, entry.b});
    return GifMakeMapObject(GIF_COLOURS, colours.data());
}

const std::uint16_t* pixel_row(const std::vector<std::uint16_t>& frame, int y)
{
    return frame.data() + static_cast<std::ptrdiff_t>(y) * SCREEN_WIDTH;
}

// The mean of the block of side pixels whose top left is (x, y), as a
// 16-bit pixel.
int block_mean(const std::vector<std::uint16_t>& frame, int x, int y, int side)
{
    int r = 0;
    int g = 0;
    int b = 0;
    for (int row = y; row < y + side; ++row)
        for (int column = x; column < x + side; ++column) {
            int pixel = pixel_row(frame, row)[column];
            r += getr16(pixel);
            g += getg16(pixel);
            b += getb16(pixel);
        }
    int count = side * side;
    return makecol16((r + count / 2) / count, (g + count / 2) / count, (b + count / 2) / count);
}

struct Rectangle {
    int left;
    int top;
    int width;
    int height;
};

void put_word(std::vector<unsigned char>& bytes, int word)
{
    bytes.push_back(static_cast<unsigned char>(word & 0xff));
    bytes.push_back(static_cast<unsigned char>(word >> BYTE_BITS));
}

// What comes before an image's data, as giflib writes it: the graphic
// control extension (its delay, the unchanged entry transparent, nothing
// disposed) and the image descriptor.
void put_image_head(std::vector<unsigned char>& bytes, const Rectangle& area, int delay)
{
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, FramePalette::UNCHANGED};
    GifByteType extension[GCB_BYTES];
    std::size_t length = EGifGCBToExtension(&control, extension);
    bytes.push_back(EXTENSION_INTRODUCER);
    bytes.push_back(GRAPHICS_EXT_FUNC_CODE);
    bytes.push_back(static_cast<unsigned char>(length));
    bytes.insert(bytes.end(), extension, extension + length);
    bytes.push_back(BLOCK_TERMINATOR);
    bytes.push_back(IMAGE_INTRODUCER);
    for (int word : {area.left, area.top, area.width, area.height})
        put_word(bytes, word);
    bytes.push_back(IMAGE_FLAGS);
}

} // namespace

// A thread's playback, the game's pixels of the frame it drew last (before,
// once a frame is done) and of the one it draws, the entries of a whole
// output frame, row by row, and a row's worth for the entries a scaled row
// is made from.
struct GifRender::Workspace {
    static constexpr std::size_t SCREEN_PIXELS = static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT;

    Workspace(const Recording& recording, const FrameRenderer& renderer, int width, int height)
        : playback(recording, renderer), before(SCREEN_PIXELS), frame(SCREEN_PIXELS),
          stored(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
          row(static_cast<std::size_t>(std::max(width, SCREEN_WIDTH)))
    {
    }

    PlaybackFrames playback;
    int drawn_last = -1;
    // The size of the thread's last run, which the next one's is near.
    std::size_t run_bytes = 0;
    Pixels before;
    Pixels frame;
    GifCompressor compressor{FramePalette::UNCHANGED};
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> row;
};

void GifCloser::operator()(GifFileType* gif) const
{
    EGifCloseFile(gif, nullptr);
}

GifRender::GifRender(const FramePalette& palette, FrameScale scale, int threads, ReplacementFile& out)
    : palette_(palette), scale_(scale), width_(scale.width()), height_(scale.height()), threads_(std::max(1, threads)),
      out_(out), colour_map_(colour_map_of(palette), GifFreeMapObject),
      most_in_flight_(static_cast<std::size_t>(threads_) + SPARE_RUNS), work_(most_in_flight_)
{
}

GifRender::~GifRender()
{
    stop_workers();
}

void GifRender::start_workers(const Recording& recording, const FrameRenderer& renderer)
{
    for (int t = 0; t < threads_; ++t)
        workspaces_.push_back(std::make_unique<Workspace>(recording, renderer, width_, height_));
    for (const std::unique_ptr<Workspace>& workspace : workspaces_)
        workers_.emplace_back([this, &workspace = *workspace] {
            RunTask task;
            while (work_.pop(task))
                task(workspace);
        });
}

void GifRender::stop_workers()
{
    work_.close();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

int GifRender::write_bytes(GifFileType* gif, const unsigned char* data, int length)
{
    auto* sink = static_cast<GifRender*>(gif->UserData);
    try {
        sink->take_bytes(data, static_cast<std::size_t>(length));
    } catch (const SinkFailure&) {
        return 0;
    }
    return length;
}

void GifRender::take_bytes(const unsigned char* data, std::size_t length)
{
    pending_bytes_.insert(pending_bytes_.end(), data, data + length);
    if (pending_bytes_.size() >= WRITE_BLOCK_BYTES)
        flush_bytes();
}

void GifRender::flush_bytes()
{
    bool written = out_.write(pending_bytes_.data(), pending_bytes_.size());
    pending_bytes_.clear();
    if (!written)
        write_failed();
}

void GifRender::start()
{
    int error = 0;
    gif_.reset(EGifOpen(this, write_bytes, &error));
    if (!gif_)
        gif_failed(error);
    EGifSetGifVersion(gif_.get(), true);
    check(EGifPutScreenDesc(gif_.get(), width_, height_, COLOUR_RESOLUTION, BACKGROUND_INDEX, colour_map_.get()),
          gif_.get());
    check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE), gif_.get());
    check(EGifPutExtensionBlock(gif_.get(), LOOP_APPLICATION_LENGTH, LOOP_APPLICATION), gif_.get());
    check(EGifPutExtensionBlock(gif_.get(), sizeof(LOOP_FOREVER), LOOP_FOREVER), gif_.get());
    check(EGifPutExtensionTrailer(gif_.get()), gif_.get());
}

// Whether the frame's output row y may show other entries than the frame
// before: only when the game's pixels it comes from changed.
bool GifRender::row_may_differ(const Pixels& before, const Pixels& frame, int y) const
{
    int first = y * scale_.down / scale_.up;
    int rows = scale_.down;
    return std::memcmp(pixel_row(before, first), pixel_row(frame, first),
                       sizeof(std::uint16_t) * SCREEN_WIDTH * static_cast<std::size_t>(rows)) != 0;
}

void GifRender::index_row(const Pixels& frame, int y, std::uint8_t* out) const
{
    if (scale_.down == 1) {
        const std::uint16_t* row = pixel_row(frame, y / scale_.up);
        // Unscaled, as most GIFs are, without a division an entry.
        if (scale_.up == 1) {
            palette_.index_row(row, width_, out);
            return;
        }
        for (int x = 0; x < width_; ++x)
            out[x] = palette_.index_of(row[x / scale_.up]);
        return;
    }
    for (int x = 0; x < width_; ++x)
        out[x] = palette_.index_of(block_mean(frame, scale_.down * x, scale_.down * y, scale_.down));
}

// The frame's output row y as its image stores it: the entries that
// differ from the frame before's, the unchanged entry elsewhere; false, out
// left as it was, when the game's pixels it comes from stayed the same.
// Before the first frame the GIF shows the unchanged entry, which no pixel
// maps to.
bool GifRender::stored_row(const Pixels* before, const Pixels& frame, int y, Workspace& workspace,
                           std::uint8_t* out) const
{
    if (!before) {
        index_row(frame, y, out);
        return true;
    }
    if (!row_may_differ(*before, frame, y))
        return false;
    if (scale_.down == 1) {
        int source = y / scale_.up;
        std::uint8_t* entries = scale_.up == 1 ? out : workspace.row.data();
        palette_.changed_entries(pixel_row(*before, source), pixel_row(frame, source), SCREEN_WIDTH, entries);
        if (scale_.up != 1)
            for (int x = 0; x < width_; ++x)
                out[x] = entries[x / scale_.up];
        return true;
    }
    std::uint8_t* shown = workspace.row.data();
    index_row(*before, y, shown);
    index_row(frame, y, out);
    for (int x = 0; x < width_; ++x)
        if (out[x] == shown[x])
            out[x] = FramePalette::UNCHANGED;
    return true;
}

// The frame's image: the smallest rectangle that holds every entry in which
// it differs from the frame before (an unchanged frame still needs an image,
// of one pixel), its entries there, the unchanged entry elsewhere.
void GifRender::put_image(const Pixels* before, const Pixels& frame, int delay, Workspace& workspace,
                          Image& bytes) const
{
    int left = width_;
    int right = -1;
    int top = height_;
    int bottom = -1;
    bool row_above_stored = false;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = workspace.stored.data() + static_cast<std::ptrdiff_t>(y) * width_;
        // An enlarged frame's rows come scale_.up at a time from one row.
        bool stored = false;
        if (y % scale_.up == 0)
            stored = stored_row(before, frame, y, workspace, row);
        else if (row_above_stored) {
            std::memcpy(row, row - width_, static_cast<std::size_t>(width_));
            stored = true;
        }
        row_above_stored = stored;
        if (!stored) {
            std::memset(row, FramePalette::UNCHANGED, static_cast<std::size_t>(width_));
            continue;
        }
        const std::uint8_t* end = row + width_;
        const std::uint8_t* first = std::find_if(static_cast<const std::uint8_t*>(row), end,
                                                 [](std::uint8_t entry) { return entry != FramePalette::UNCHANGED; });
        if (first == end)
            continue;
        const std::uint8_t* last = end - 1;
        while (*last == FramePalette::UNCHANGED)
            --last;
        left = std::min(left, static_cast<int>(first - row));
        right = std::max(right, static_cast<int>(last - row));
        top = std::min(top, y);
        bottom = y;
    }
    Rectangle changed = bottom < 0 ? Rectangle{0, 0, 1, 1} : Rectangle{left, top, right - left + 1, bottom - top + 1};

    put_image_head(bytes, changed, delay);
    workspace.compressor.start(bytes);
    for (int y = changed.top; y < changed.top + changed.height; ++y)
        workspace.compressor.add(workspace.stored.data() + static_cast<std::ptrdiff_t>(y) * width_ + changed.left,
                                 static_cast<std::size_t>(changed.width));
    workspace.compressor.finish();
}

// The images of frames first..last, the last shown for last_delay; a run
// after the render's first frame starts from the frame before it, which the
// thread still holds when it made the run before.
GifRender::Image GifRender::run_of(int first, int last, bool after_first, int last_delay, const FrameDone& frame_done,
                                   Workspace& workspace) const
{
    Image bytes;
    // Held at about its size rather than up to twice it, as growing would.
    bytes.reserve(workspace.run_bytes + workspace.run_bytes / RUN_BYTES_MARGIN);
    bool drawn_before = after_first && workspace.drawn_last == first - 1;
    int number = after_first && !drawn_before ? first - 1 : first;
    workspace.playback.play(number, last, [&](const BITMAP* drawn) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(drawn->line[y]);
            std::copy(row, row + SCREEN_WIDTH, workspace.frame.begin() + static_cast<std::ptrdiff_t>(y) * SCREEN_WIDTH);
        }
        if (number >= first) {
            put_image(drawn_before ? &workspace.before : nullptr, workspace.frame,
                      number == last ? last_delay : FRAME_DELAY, workspace, bytes);
            frame_done();
        }
        std::swap(workspace.before, workspace.frame);
        drawn_before = true;
        workspace.drawn_last = number++;
        return true;
    });
    workspace.run_bytes = bytes.size();
    return bytes;
}

void GifRender::write_oldest()
{
    Image run = in_flight_.front().get();
    in_flight_.pop_front();
    // A run is written as it is, rather than copied into the pending bytes.
    flush_bytes();
    if (!out_.write(run.data(), run.size()))
        write_failed();
}

void GifRender::write(const Recording& recording, const FrameRenderer& renderer, int first, int last, int hold_frames,
                      const FrameDone& frame_done)
{
    start();
    start_workers(recording, renderer);
    const int run_frames = std::max(1, RUN_PIXELS / (width_ * height_));
    for (int run = first; run <= last; run += run_frames) {
        int end = std::min(last, run + run_frames - 1);
        int last_delay = end == last ? FRAME_DELAY * (1 + hold_frames) : FRAME_DELAY;
        if (in_flight_.size() >= most_in_flight_)
            write_oldest();
        RunTask task([this, run, end, after_first = run > first, last_delay, frame_done](Workspace& workspace) {
            return run_of(run, end, after_first, last_delay, frame_done, workspace);
        });
        in_flight_.push_back(task.get_future());
        work_.push(std::move(task));
    }
    while (!in_flight_.empty())
        write_oldest();
    stop_workers();
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR)
        gif_failed(error);
    flush_bytes();
}
