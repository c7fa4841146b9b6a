#include "pictures/frame_buffer.h"

#include <allegro.h>

#include "pictures/screen.h"

FrameBuffer::FrameBuffer() : buf(create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT)) {}

FrameBuffer::~FrameBuffer()
{
    destroy_bitmap(buf);
}
