#ifndef DISCS_TOOLS_VIDEO_RENDER_H
#define DISCS_TOOLS_VIDEO_RENDER_H

#include <memory>

#include "frame_sink.h"

class ReplacementFile;

// A video of the game's frames through FFmpeg's libraries, encoded and
// written to its file as the frames come: exactly the game's 50 frames a
// second at a constant rate, 4:2:0 BT.709 video. Each frame's colours are
// converted from the game's 16-bit pixels once, in the same pass that
// scales it (nearest neighbour up, a block mean down); the hold repeats the
// last frame.

enum class VideoKind {
    MP4,  // H.264 by libx264, its index at the front for playing while loading
    WEBM, // VP9 by libvpx
};

class VideoSink : public FrameSink {
public:
    // Throws SinkFailure when the encoder cannot be set up.
    VideoSink(VideoKind kind, FrameScale scale, ReplacementFile& out);
    ~VideoSink() override;
    VideoSink(const VideoSink&) = delete;
    VideoSink& operator=(const VideoSink&) = delete;

    void add_frame(const BITMAP* frame) override;
    void finish(int hold_frames) override;

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
};

#endif
