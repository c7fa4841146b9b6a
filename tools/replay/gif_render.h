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
    int scale_;
    int width_;
    int height_;
    bool started_ = false;
    // The game's pixels of the frame before, so that rows it drew alike
    // need no second look.
    std::vector<std::uint16_t> drawn_;
    // What the GIF shows after the frames so far, as palette entries; the
    // unchanged entry, which no pixel maps to, before the first.
    std::vector<std::uint8_t> shown_;
    // The new frame's entries, in the rows whose pixels changed.
    std::vector<std::uint8_t> next_;
    std::vector<char> row_changed_;
    // The image the GIF stores for the new frame.
    std::vector<std::uint8_t> stored_;
    // Declared before gif_, which writes into it until it is closed.
    std::vector<unsigned char> bytes_;
    std::unique_ptr<GifFileType, GifCloser> gif_;

    struct Rectangle {
        int left;
        int top;
        int width;
        int height;
    };

    void start();
    bool take_rows(const BITMAP* frame, int y);
    void index_row(const BITMAP* frame, int y, std::uint8_t* out) const;
    Rectangle changed_rectangle() const;
    void store_changes(const Rectangle& changed);
    void put_image(const Rectangle& image);
};

#endif
