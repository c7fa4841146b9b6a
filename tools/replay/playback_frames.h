#ifndef DISCS_TOOLS_PLAYBACK_FRAMES_H
#define DISCS_TOOLS_PLAYBACK_FRAMES_H

#include <functional>
#include <memory>

class Engine;
class FrameBuffer;
class FrameRenderer;
struct BITMAP;
struct Recording;

// A range of a recording's frames as the game draws them, by an engine and
// a frame of its own from pictures every playback shares, so that a render
// can draw several parts of one playback at once. The rules run from the
// game's start (a whole game's take some 15 ms), or on from where the last
// range ended when that is before the first frame wanted; frames are drawn
// only from the first one wanted.
// Frame N is the one that shows "Score: N". The library's drawing keeps
// state of its own, so only one playback draws at a time.

// What takes each frame; false ends the playback there.
using FrameTaker = std::function<bool(const BITMAP* frame)>;

class PlaybackFrames {
public:
    // Draws with the renderer's pictures, which must outlive it.
    PlaybackFrames(const Recording& recording, const FrameRenderer& renderer);
    ~PlaybackFrames();
    PlaybackFrames(const PlaybackFrames&) = delete;
    PlaybackFrames& operator=(const PlaybackFrames&) = delete;

    // Frames first..last, as far as the playback reaches, one after another.
    void play(int first, int last, const FrameTaker& take);

private:
    std::unique_ptr<Engine> engine_;
    const FrameRenderer& renderer_;
    std::unique_ptr<FrameBuffer> buf_;
    bool played_ = false;
};

#endif
