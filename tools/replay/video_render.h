#ifndef DISCS_TOOLS_VIDEO_RENDER_H
#define DISCS_TOOLS_VIDEO_RENDER_H

#include <functional>
#include <vector>

#include "frame_sink.h"

class FrameRenderer;
class ReplacementFile;
struct Recording;

// A video of a playback's frames through FFmpeg's libraries, written to its
// file as the frames come: exactly the game's 50 frames a second at a
// constant rate, 4:2:0 BT.709 video, the hold repeating the last frame.
//
// A frame is drawn and converted to the video's colours on one thread
// while the encoder works on the frames before it on another, a few frames
// apart. A long render is cut into parts, each from a keyframe of its own,
// drawn and encoded at once by engines and encoders of their own; the first
// part's packets go straight to the file, the others' wait in unnamed
// temporary files beside it, and all of them join in one stream with one
// index. The parts are cut by their work, not their number of frames, so
// that they end together. The encoders' settings are those of a render in one part, so the
// parts cost only a keyframe each.

enum class VideoKind {
    MP4,  // H.264 by libx264, its index at the front for playing while loading
    WEBM, // VP9 by libvpx
};

struct VideoRequest {
    VideoKind kind = VideoKind::MP4;
    FrameScale scale;
    int first = 0;
    int last = 0;
    int hold_frames = 0;
    // Parts encoded at once, and threads each encoder may use.
    int parts = 1;
    int encoder_threads = 1;
};

struct Option {
    const char* name;
    const char* value;
};

// The container and encoder of a kind of video, with their options by
// FFmpeg's names: the render's, and those the render benchmark hands the
// ffmpeg program to compare with.
struct KindSettings {
    const char* muxer;
    const char* encoder;
    std::vector<Option> encoder_options;
    std::vector<Option> muxer_options;
};

KindSettings settings_of(VideoKind kind);

// Where each of a render's parts begins, first..last cut into parts (fewer
// when there are fewer frames) that take about as long each: a frame's cost
// grows with the discs it shows, so that late parts hold fewer frames.
std::vector<int> part_starts(int first, int last, int parts);

// The most threads an encoder of the request's kind keeps busy at its size;
// more only take memory, and time to hand work round.
int busy_encoder_threads(const VideoRequest& request);

// Called once for every frame written, from any of the render's threads.
using FrameDone = std::function<void()>;

// Renders the recording's frames first..last, drawn with the renderer's
// pictures, into out; throws SinkFailure when the video cannot be made or
// written.
void render_video(const VideoRequest& request, const Recording& recording, const FrameRenderer& renderer,
                  ReplacementFile& out, const FrameDone& done);

#endif
