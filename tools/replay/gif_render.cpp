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

struct Rectangle {
    int left;
    int top;
    int width;
    int height;
};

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

// The smallest rectangle that holds every pixel in which now differs from
// before; an unchanged frame still needs an image, of one pixel.
Rectangle changed_rectangle(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& now,
                            int width, int height)
{
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        auto a = before.begin() + y * width;
        auto b = now.begin() + y * width;
        auto first = std::mismatch(a, a + width, b).first;
        if (first == a + width)
            continue;
        auto last = std::mismatch(std::make_reverse_iterator(a + width), std::make_reverse_iterator(a),
                                  std::make_reverse_iterator(b + width))
                        .first;
        left = std::min(left, static_cast<int>(first - a));
        right = std::max(right, static_cast<int>(last.base() - a) - 1);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0)
        return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

void GifCloser::operator()(GifFileType* gif) const
{
    EGifCloseFile(gif, nullptr);
}

GifAnimation::GifAnimation(const FramePalette& palette, FrameSize size)
    : palette_(palette), size_(size), width_(size == FrameSize::HALF ? FIELD_WIDTH / HALF_SCALE : FIELD_WIDTH),
      height_(size == FrameSize::HALF ? FIELD_HEIGHT / HALF_SCALE : FIELD_HEIGHT),
      current_(static_cast<std::size_t>(width_) * height_)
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

void GifAnimation::index_frame(const BITMAP* frame)
{
    std::uint8_t* out = current_.data();
    if (size_ == FrameSize::FULL) {
        for (int y = 0; y < height_; ++y) {
            const std::uint16_t* row = pixel_row(frame, y);
            for (int x = 0; x < width_; ++x)
                *out++ = palette_.index_of(row[x]);
        }
        return;
    }
    for (int y = 0; y < height_; ++y) {
        const std::uint16_t* upper = pixel_row(frame, HALF_SCALE * y);
        const std::uint16_t* lower = pixel_row(frame, HALF_SCALE * y + 1);
        for (int x = 0; x < width_; ++x)
            *out++ = palette_.index_of(block_mean(upper, lower, HALF_SCALE * x));
    }
}

void GifAnimation::add_frame(const BITMAP* frame)
{
    index_frame(frame);
    if (previous_.empty()) {
        stored_ = current_;
        put_image(0, 0, width_, height_);
    } else {
        Rectangle changed = changed_rectangle(previous_, current_, width_, height_);
        stored_.clear();
        for (int y = changed.top; y < changed.top + changed.height; ++y)
            for (int x = changed.left; x < changed.left + changed.width; ++x) {
                std::size_t at = static_cast<std::size_t>(y) * width_ + x;
                stored_.push_back(current_[at] == previous_[at] ? FramePalette::UNCHANGED : current_[at]);
            }
        put_image(changed.left, changed.top, changed.width, changed.height);
    }
    previous_.swap(current_);
    current_.resize(previous_.size());
}

void GifAnimation::put_image(int left, int top, int width, int height)
{
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, FRAME_DELAY, FramePalette::UNCHANGED};
    GifByteType extension[GCB_BYTES];
    std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), gif_.get());
    check(EGifPutImageDesc(gif_.get(), left, top, width, height, false, nullptr), gif_.get());
    check(EGifPutLine(gif_.get(), stored_.data(), width * height), gif_.get());
}

std::vector<unsigned char> GifAnimation::finish()
{
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR)
        gif_failed(error);
    return std::move(bytes_);
}
