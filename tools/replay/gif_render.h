#ifndef DISCS_TOOLS_GIF_RENDER_H
#define DISCS_TOOLS_GIF_RENDER_H

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "channel.h"
#include "frame_sink.h"
#include "gif_palette.h"

class ReplacementFile;
struct ColorMapObject;
struct GifFileType;

// An animated GIF of the game's frames, written to its file frame by frame.
// It loops, shows every frame for the game's 20 ms (the last one the hold
// longer), and stores each frame after the first as the rectangle that
// changed since the one before, the pixels in it that stayed as they were
// left transparent.
//
// What a frame stores depends only on it and the frame before (after a
// frame, the GIF shows that frame's palette entries everywhere), and each
// image's compression starts afresh, so frames are compressed on several
// threads at once and written in their order, byte for byte what one thread
// would write. Its memory is a few frames' per thread, however long the
// render.

struct GifCloser {
    void operator()(GifFileType* gif) const;
};

class GifSink : public FrameSink {
public:
    GifSink(const FramePalette& palette, FrameScale scale, int threads, ReplacementFile& out);
    ~GifSink() override;
    GifSink(const GifSink&) = delete;
    GifSink& operator=(const GifSink&) = delete;

    void add_frame(const BITMAP* frame) override;
    void finish(int hold_frames) override;

private:
    using Pixels = std::shared_ptr<const std::vector<std::uint16_t>>;
    using Image = std::vector<unsigned char>;
    // What a thread that makes images keeps from one to the next.
    struct Workspace;
    using ImageTask = std::packaged_task<Image(Workspace&)>;

    const FramePalette& palette_;
    FrameScale scale_;
    int width_;
    int height_;
    ReplacementFile& out_;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> colour_map_;
    // Bytes on their way to the file, written in large blocks.
    std::vector<unsigned char> pending_bytes_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    // The game's pixels of the frame before and of the newest frame, whose
    // image is made once the next frame or the end tells how long it shows.
    Pixels before_;
    Pixels newest_;
    // Images being made, in the file's order, at most a few per thread.
    std::size_t most_in_flight_;
    std::deque<std::future<Image>> in_flight_;
    Channel<ImageTask> work_;
    std::vector<std::thread> workers_;

    static int write_bytes(GifFileType* gif, const unsigned char* data, int length);
    void take_bytes(const unsigned char* data, std::size_t length);
    void flush_bytes();
    void start();
    void stop_workers();
    void make_image(int delay);
    void write_oldest();
    Image image_of(const std::vector<std::uint16_t>* before, const std::vector<std::uint16_t>& frame, int delay,
                   Workspace& workspace) const;
    bool row_may_differ(const std::vector<std::uint16_t>& before, const std::vector<std::uint16_t>& frame,
                        int y) const;
    void index_row(const std::vector<std::uint16_t>& frame, int y, std::uint8_t* out) const;
    bool stored_row(const std::vector<std::uint16_t>* before, const std::vector<std::uint16_t>& frame, int y,
                    Workspace& workspace, std::uint8_t* out) const;
};

#endif
