#include "gif_render.h"

#include <algorithm>
#include <allegro.h>
#include <gif_lib.h>
#include <string>

#include "Engine.h"
#include "platform/safe_file.h"

namespace {

constexpr int CENTISECOND_MS = 10;
constexpr int FRAME_DELAY = FRAME_MS / CENTISECOND_MS;
constexpr int COLOUR_RESOLUTION = 8;
constexpr int BACKGROUND_INDEX = 0;
constexpr int GCB_BYTES = 4;
// The application extension browsers and viewers read the loop count from.
constexpr char LOOP_APPLICATION[] = "NETSCAPE2.0";
constexpr int LOOP_APPLICATION_LENGTH = sizeof(LOOP_APPLICATION) - 1;
constexpr unsigned char LOOP_FOREVER[] = {1, 0, 0};
// giflib hands over a few hundred bytes at a time.
constexpr std::size_t WRITE_BLOCK_BYTES = 1 << 16;

[[noreturn]] void gif_failed(int error)
{
    throw SinkFailure(std::string("GIF encoding failed: ") + GifErrorString(error));
}

void check(int status, const GifFileType* gif)
{
    if (status == GIF_ERROR)
        gif_failed(gif->Error);
}

// A 16-bit memory bitmap holds a 16-bit value per pixel; what the value
// means is left to the colour layout, which getr16() and the palette know.
const std::uint16_t* pixel_row(const BITMAP* frame, int y)
{
    return reinterpret_cast<const std::uint16_t*>(frame->line[y]);
}

// The mean of the block of side pixels whose top left is (x, y), as a
// 16-bit pixel.
int block_mean(const BITMAP* frame, int x, int y, int side)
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

} // namespace

void GifCloser::operator()(GifFileType* gif) const
{
    EGifCloseFile(gif, nullptr);
}

GifSink::GifSink(const FramePalette& palette, FrameScale scale, ReplacementFile& out)
    : palette_(palette), scale_(scale), width_(scale.width()), height_(scale.height()), out_(out),
      drawn_(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT), source_changed_(SCREEN_HEIGHT),
      shown_(static_cast<std::size_t>(width_) * height_, FramePalette::UNCHANGED), next_(shown_.size()),
      row_changed_(static_cast<std::size_t>(height_))
{
    start();
}

int GifSink::write_bytes(GifFileType* gif, const unsigned char* data, int length)
{
    auto* sink = static_cast<GifSink*>(gif->UserData);
    sink->pending_bytes_.insert(sink->pending_bytes_.end(), data, data + length);
    if (sink->pending_bytes_.size() >= WRITE_BLOCK_BYTES) {
        bool written = sink->out_.write(sink->pending_bytes_.data(), sink->pending_bytes_.size());
        sink->pending_bytes_.clear();
        if (!written)
            return 0;
    }
    return length;
}

void GifSink::flush_bytes()
{
    if (!out_.write(pending_bytes_.data(), pending_bytes_.size()))
        throw SinkFailure("the file cannot be written");
    pending_bytes_.clear();
}

void GifSink::start()
{
    int error = 0;
    gif_.reset(EGifOpen(this, write_bytes, &error));
    if (!gif_)
        gif_failed(error);
    EGifSetGifVersion(gif_.get(), true);
    std::vector<GifColorType> colours;
    for (const Rgb& entry : palette_.colours())
        colours.push_back({entry.r, entry.g, entry.b});
    ColorMapObject* map = GifMakeMapObject(GIF_COLOURS, colours.data());
    int status = EGifPutScreenDesc(gif_.get(), width_, height_, COLOUR_RESOLUTION, BACKGROUND_INDEX, map);
    GifFreeMapObject(map);
    check(status, gif_.get());
    check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE), gif_.get());
    check(EGifPutExtensionBlock(gif_.get(), LOOP_APPLICATION_LENGTH, LOOP_APPLICATION), gif_.get());
    check(EGifPutExtensionBlock(gif_.get(), sizeof(LOOP_FOREVER), LOOP_FOREVER), gif_.get());
    check(EGifPutExtensionTrailer(gif_.get()), gif_.get());
}

void GifSink::take_source_rows(const BITMAP* frame)
{
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::uint16_t* row = pixel_row(frame, y);
        auto drawn = drawn_.begin() + static_cast<std::ptrdiff_t>(y) * SCREEN_WIDTH;
        bool changed = !std::equal(row, row + SCREEN_WIDTH, drawn);
        if (changed)
            std::copy(row, row + SCREEN_WIDTH, drawn);
        source_changed_[static_cast<std::size_t>(y)] = changed;
    }
}

bool GifSink::output_row_changed(int y) const
{
    int first = y * scale_.down / scale_.up;
    for (int source = first; source < first + scale_.down; ++source)
        if (source_changed_[static_cast<std::size_t>(source)])
            return true;
    return false;
}

void GifSink::index_row(const BITMAP* frame, int y, std::uint8_t* out) const
{
    if (scale_.down == 1) {
        const std::uint16_t* row = pixel_row(frame, y / scale_.up);
        for (int x = 0; x < width_; ++x)
            out[x] = palette_.index_of(row[x / scale_.up]);
        return;
    }
    for (int x = 0; x < width_; ++x)
        out[x] = palette_.index_of(block_mean(frame, scale_.down * x, scale_.down * y, scale_.down));
}

// The smallest rectangle that holds every entry in which the new frame
// differs from what the GIF shows; an unchanged frame still needs an image,
// of one pixel.
GifSink::Rectangle GifSink::changed_rectangle() const
{
    int left = width_;
    int right = -1;
    int top = height_;
    int bottom = -1;
    for (int y = 0; y < height_; ++y) {
        if (!row_changed_[static_cast<std::size_t>(y)])
            continue;
        const std::uint8_t* shown = &shown_[static_cast<std::size_t>(y) * width_];
        const std::uint8_t* next = &next_[static_cast<std::size_t>(y) * width_];
        int first = static_cast<int>(std::mismatch(shown, shown + width_, next).first - shown);
        if (first == width_)
            continue;
        int last = width_ - 1;
        while (shown[last] == next[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0)
        return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The new frame's entries where they differ from what the GIF shows, the
// unchanged entry elsewhere; what the GIF shows takes them on.
void GifSink::store_changes(const Rectangle& changed)
{
    stored_.resize(static_cast<std::size_t>(changed.width) * changed.height);
    std::uint8_t* out = stored_.data();
    for (int y = changed.top; y < changed.top + changed.height; ++y, out += changed.width) {
        std::size_t at = static_cast<std::size_t>(y) * width_ + changed.left;
        if (!row_changed_[static_cast<std::size_t>(y)]) {
            std::fill(out, out + changed.width, FramePalette::UNCHANGED);
            continue;
        }
        std::uint8_t* shown = &shown_[at];
        const std::uint8_t* next = &next_[at];
        for (int x = 0; x < changed.width; ++x)
            out[x] = next[x] == shown[x] ? FramePalette::UNCHANGED : next[x];
        std::copy(next, next + changed.width, shown);
    }
    stored_rectangle_ = changed;
}

// The first frame is stored whole: what the GIF shows starts as the
// unchanged entry, which no pixel maps to, and every row counts as changed.
// Rows that come from one row of the game's frame are indexed once.
void GifSink::add_frame(const BITMAP* frame)
{
    if (started_)
        put_image(stored_rectangle_, FRAME_DELAY);
    take_source_rows(frame);
    for (int y = 0; y < height_; ++y) {
        bool changed = output_row_changed(y) || !started_;
        row_changed_[static_cast<std::size_t>(y)] = changed;
        if (!changed)
            continue;
        std::uint8_t* out = &next_[static_cast<std::size_t>(y) * width_];
        if (scale_.up > 1 && y % scale_.up != 0)
            std::copy(out - width_, out, out);
        else
            index_row(frame, y, out);
    }
    started_ = true;
    Rectangle changed = changed_rectangle();
    store_changes(changed);
}

void GifSink::put_image(const Rectangle& image, int delay)
{
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, FramePalette::UNCHANGED};
    GifByteType extension[GCB_BYTES];
    std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), gif_.get());
    check(EGifPutImageDesc(gif_.get(), image.left, image.top, image.width, image.height, false, nullptr),
          gif_.get());
    check(EGifPutLine(gif_.get(), stored_.data(), image.width * image.height), gif_.get());
}

void GifSink::finish(int hold_frames)
{
    if (started_)
        put_image(stored_rectangle_, FRAME_DELAY * (1 + hold_frames));
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR)
        gif_failed(error);
    flush_bytes();
}
