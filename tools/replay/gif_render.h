#ifndef DISCS_TOOLS_GIF_RENDER_H
#define DISCS_TOOLS_GIF_RENDER_H

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "channel.h"
#include "frame_sink.h"
#include "gif_palette.h"

class FrameRenderer;
class ReplacementFile;
struct ColorMapObject;
struct GifFileType;
struct Recording;

// An animated GIF of a range of a playback's frames, written to its file as
// it is made. It loops, shows every frame for the game's 20 ms (the last one
// the hold longer), and stores each frame after the first as the rectangle
// that changed since the one before, the pixels in it that stayed as they
// were left transparent.
//
// What a frame stores depends only on it and the frame before (after a
// frame, the GIF shows that frame's palette entries everywhere), and each
// image's compression starts afresh. So the range is cut into runs of
// frames, and each thread plays, draws and compresses a run at a time with
// a playback of its own, from the frame before the run; the runs are
// written in their order, byte for byte the file one thread would write.
// Each thread takes the next run when it is done, so that its playback only
// goes on forward. Its memory is a playback and a run or so per thread,
// however long the render.

struct GifCloser {
    void operator()(GifFileType* gif) const;
};

// Sees each frame once it is in a run's images, on the thread that made it.
using FrameDone = std::function<void()>;

class GifRender {
public:
    GifRender(const FramePalette& palette, FrameScale scale, int threads, ReplacementFile& out);
    ~GifRender();
    GifRender(const GifRender&) = delete;
    GifRender& operator=(const GifRender&) = delete;

    // The whole file: the recording's frames first..last, drawn with the
    // renderer's pictures, the last shown hold_frames game frames longer.
    void write(const Recording& recording, const FrameRenderer& renderer, int first, int last, int hold_frames,
               const FrameDone& frame_done);

private:
    using Image = std::vector<unsigned char>;
    using Pixels = std::vector<std::uint16_t>;
    struct Workspace;
    using RunTask = std::packaged_task<Image(Workspace&)>;

    const FramePalette& palette_;
    FrameScale scale_;
    int width_;
    int height_;
    int threads_;
    ReplacementFile& out_;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> colour_map_;
    // Bytes on their way to the file, written in large blocks.
    std::vector<unsigned char> pending_bytes_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    // Runs being made, in the file's order, about one a thread.
    std::size_t most_in_flight_;
    std::deque<std::future<Image>> in_flight_;
    Channel<RunTask> work_;
    std::vector<std::unique_ptr<Workspace>> workspaces_;
    std::vector<std::thread> workers_;

    static int write_bytes(GifFileType* gif, const unsigned char* data, int length);
    void take_bytes(const unsigned char* data, std::size_t length);
    void flush_bytes();
    void start();
    void start_workers(const Recording& recording, const FrameRenderer& renderer);
    void stop_workers();
    void write_oldest();
    Image run_of(int first, int last, bool after_first, int last_delay, const FrameDone& frame_done,
                 Workspace& workspace) const;
    void put_image(const Pixels* before, const Pixels& frame, int delay, Workspace& workspace, Image& bytes) const;
    bool row_may_differ(const Pixels& before, const Pixels& frame, int y) const;
    void index_row(const Pixels& frame, int y, std::uint8_t* out) const;
    bool stored_row(const Pixels* before, const Pixels& frame, int y, Workspace& workspace, std::uint8_t* out) const;
};

#endif
