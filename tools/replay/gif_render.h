#ifndef DISCS_TOOLS_GIF_RENDER_H
#define DISCS_TOOLS_GIF_RENDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "frame_sink.h"
#include "gif_palette.h"

class ReplacementFile;
struct GifFileType;

// An animated GIF of the game's frames, written to its file frame by frame.
// It loops, shows every frame for the game's 20 ms (the last one the hold
// longer), and stores each frame after the first as the rectangle that
// changed since the one before, the pixels in it that stayed as they were
// left transparent. Its memory is a few frames', however long the render.

struct GifCloser {
    void operator()(GifFileType* gif) const;
};

class GifSink : public FrameSink {
public:
    GifSink(const FramePalette& palette, FrameScale scale, ReplacementFile& out);
    GifSink(const GifSink&) = delete;
    GifSink& operator=(const GifSink&) = delete;

    void add_frame(const BITMAP* frame) override;
    void finish(int hold_frames) override;

private:
    struct Rectangle {
        int left;
        int top;
        int width;
        int height;
    };

    const FramePalette& palette_;
    FrameScale scale_;
    int width_;
    int height_;
    ReplacementFile& out_;
    // Bytes on their way to the file, written in large blocks.
    std::vector<unsigned char> pending_bytes_;
    bool started_ = false;
    // The game's pixels of the frame before, so that rows it drew alike
    // need no second look.
    std::vector<std::uint16_t> drawn_;
    std::vector<char> source_changed_;
    // What the GIF shows after the frames so far, as palette entries; the
    // unchanged entry, which no pixel maps to, before the first.
    std::vector<std::uint8_t> shown_;
    // The new frame's entries, in the rows whose pixels changed.
    std::vector<std::uint8_t> next_;
    std::vector<char> row_changed_;
    // The image the GIF stores for the newest frame, written once the next
    // frame or the end tells how long it shows.
    std::vector<std::uint8_t> stored_;
    Rectangle stored_rectangle_{};
    std::unique_ptr<GifFileType, GifCloser> gif_;

    static int write_bytes(GifFileType* gif, const unsigned char* data, int length);
    void flush_bytes();
    void start();
    void take_source_rows(const BITMAP* frame);
    bool output_row_changed(int y) const;
    void index_row(const BITMAP* frame, int y, std::uint8_t* out) const;
    Rectangle changed_rectangle() const;
    void store_changes(const Rectangle& changed);
    void put_image(const Rectangle& image, int delay);
};

#endif
