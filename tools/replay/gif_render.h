#ifndef DISCS_TOOLS_GIF_RENDER_H
#define DISCS_TOOLS_GIF_RENDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "gif_palette.h"

struct BITMAP;
struct GifFileType;

// An animated GIF of the game's frames, built in memory so that nothing
// reaches the disk before it is whole. It loops, shows every frame for the
// game's 20 ms, and stores each frame after the first as the rectangle that
// changed since the one before, the pixels in it that stayed as they were
// left transparent.

enum class FrameSize { FULL, HALF };

struct GifCloser {
    void operator()(GifFileType* gif) const;
};

class GifAnimation {
public:
    GifAnimation(const FramePalette& palette, FrameSize size);
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Adds the game's buffer (FIELD_WIDTH x FIELD_HEIGHT, 16-bit) as the
    // next frame.
    void add_frame(const BITMAP* frame);

    // Ends the animation; the GIF file's bytes.
    std::vector<unsigned char> finish();

private:
    const FramePalette& palette_;
    FrameSize size_;
    int width_;
    int height_;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> stored_;
    // Declared before gif_, which writes into it until it is closed.
    std::vector<unsigned char> bytes_;
    std::unique_ptr<GifFileType, GifCloser> gif_;

    void start();
    void index_frame(const BITMAP* frame);
    void put_image(int left, int top, int width, int height);
};

#endif
