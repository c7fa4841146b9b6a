#ifndef DISCS_PICTURES_FRAME_BUFFER_H
#define DISCS_PICTURES_FRAME_BUFFER_H

// A buffer of the screen's size that frames are composed in, off the
// screen: the screens' one buffer in the window, the menu's (Graphics), the
// loop's frames, and the buffer a tool or a test draws a playback's frames
// into.

struct BITMAP;

class FrameBuffer {
public:
    // After the library has started.
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    BITMAP* get() const { return buf; }

private:
    BITMAP* buf;
};

#endif
