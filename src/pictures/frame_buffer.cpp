/*
 * Allocates one screen-sized bitmap, blackened at once because create_bitmap_ex leaves its pixels
 * undefined.
 */
#include "pictures/frame_buffer.h"

#include <allegro.h>

#include "pictures/screen.h"
#include "platform/pixels.h"

FrameBuffer::FrameBuffer() : buf(create_bitmap_ex(COLOUR_DEPTH, SCREEN_WIDTH, SCREEN_HEIGHT))
{
    clear_bitmap(buf);
}

FrameBuffer::~FrameBuffer()
{
    destroy_bitmap(buf);
}
