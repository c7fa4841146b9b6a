#include "gif_render.h"

#include <algorithm>
#include <allegro.h>
#include <gif_lib.h>
#include <stdexcept>
#include <string>

#include "Engine.h"

namespace {

constexpr int CENTISECOND_MS = 10;
constexpr int FRAME_DELAY = FRAME_MS / CENTISECOND_MS;
constexpr int HALF_SCALE = 2;
constexpr int COLOUR_RESOLUTION = 8;
constexpr int BACKGROUND_INDEX = 0;
constexpr int GCB_BYTES = 4;
// The application extension browsers and viewers read the loop count from.
constexpr char LOOP_APPLICATION[] = "NETSCAPE2.0";
constexpr int LOOP_APPLICATION_LENGTH = sizeof(LOOP_APPLICATION) - 1;
constexpr unsigned char LOOP_FOREVER[] = {1, 0, 0};

int append_bytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

[[noreturn]] void gif_failed(int error)
{
    throw std::runtime_error(std::string("GIF encoding failed: ") + GifErrorString(error));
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

// The mean of a 2x2 block of 16-bit pixels, as a 16-bit pixel.
int block_mean(const std::uint16_t* upper, const std::uint16_t* lower, int x)
{
    const int pixels[] = {upper[x], upper[x + 1], lower[x], lower[x + 1]};
    constexpr int count = sizeof(pixels) / sizeof(pixels[0]);
    int r = 0;
    int g = 0;
    int b = 0;
    for (int pixel : pixels) {
        r += getr16(pixel);
        g += getg16(pixel);
        b += getb16(pixel);
    }
    return makecol16((r + count / 2) / count, (g + count / 2) / count, (b + count / 2) / count);
}

} // namespace

void GifCloser::operator()(GifFileType* gif) const
{
    EGifCloseFile(gif, nullptr);
}

GifAnimation::GifAnimation(const FramePalette& palette, FrameSize size)
    : palette_(palette), scale_(size == FrameSize::HALF ? HALF_SCALE : 1),
      width_(FIELD_WIDTH / scale_), height_(FIELD_HEIGHT / scale_),
      drawn_(static_cast<std::size_t>(FIELD_WIDTH) * FIELD_HEIGHT),
      shown_(static_cast<std::size_t>(width_) * height_, FramePalette::UNCHANGED), next_(shown_.size()),
      row_changed_(static_cast<std::size_t>(height_))
{
    start();
}

void GifAnimation::start()
{
    int error = 0;
    gif_.reset(EGifOpen(&bytes_, append_bytes, &error));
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

bool GifAnimation::take_rows(const BITMAP* frame, int y)
{
    bool changed = false;
    for (int source = y * scale_; source < (y + 1) * scale_; ++source) {
        const std::uint16_t* row = pixel_row(frame, source);
        auto drawn = drawn_.begin() + static_cast<std::ptrdiff_t>(source) * FIELD_WIDTH;
        if (!std::equal(row, row + FIELD_WIDTH, drawn)) {
            std::copy(row, row + FIELD_WIDTH, drawn);
            changed = true;
        }
    }
    return changed;
}

void GifAnimation::index_row(const BITMAP* frame, int y, std::uint8_t* out) const
{
    if (scale_ == 1) {
        const std::uint16_t* row = pixel_row(frame, y);
        for (int x = 0; x < width_; ++x)
            out[x] = palette_.index_of(row[x]);
        return;
    }
    const std::uint16_t* upper = pixel_row(frame, HALF_SCALE * y);
    const std::uint16_t* lower = pixel_row(frame, HALF_SCALE * y + 1);
    for (int x = 0; x < width_; ++x)
        out[x] = palette_.index_of(block_mean(upper, lower, HALF_SCALE * x));
}

// The smallest rectangle that holds every entry in which the new frame
// differs from what the GIF shows; an unchanged frame still needs an image,
// of one pixel.
GifAnimation::Rectangle GifAnimation::changed_rectangle() const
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
void GifAnimation::store_changes(const Rectangle& changed)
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
}

// The first frame is stored whole: what the GIF shows starts as the
// unchanged entry, which no pixel maps to, and every row counts as changed.
void GifAnimation::add_frame(const BITMAP* frame)
{
    for (int y = 0; y < height_; ++y) {
        bool changed = take_rows(frame, y) || !started_;
        row_changed_[static_cast<std::size_t>(y)] = changed;
        if (changed)
            index_row(frame, y, &next_[static_cast<std::size_t>(y) * width_]);
    }
    started_ = true;
    Rectangle changed = changed_rectangle();
    store_changes(changed);
    put_image(changed);
}

void GifAnimation::put_image(const Rectangle& image)
{
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, FRAME_DELAY, FramePalette::UNCHANGED};
    GifByteType extension[GCB_BYTES];
    std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), gif_.get());
    check(EGifPutImageDesc(gif_.get(), image.left, image.top, image.width, image.height, false, nullptr),
          gif_.get());
    check(EGifPutLine(gif_.get(), stored_.data(), image.width * image.height), gif_.get());
}

std::vector<unsigned char> GifAnimation::finish()
{
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR)
        gif_failed(error);
    return std::move(bytes_);
}
