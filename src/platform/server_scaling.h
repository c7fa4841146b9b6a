#ifndef DISCS_PLATFORM_SERVER_SCALING_H
#define DISCS_PLATFORM_SERVER_SCALING_H

// The window's enlargement done by the X server: the game sends each frame
// at its own size into a picture of the server's (XRender, the frame's
// pixels through shared memory where the server offers it, read by the
// server where the game wrote them where it makes pictures of shared
// memory), and the server
// draws it at the window's scale, nearest-neighbour, with a scaled
// composite. Enlarging and sending a frame many times larger would cost
// the game more than the rest of its frame; this way a frame costs the game
// the same at every scale. On a 16-bit screen whose pixels are laid out
// as the game's the frame is sent as it is; on others it is converted to
// 32-bit pixels. Where the server cannot (no XRender, a screen of neither
// layout), the window enlarges the frames itself (platform/scaling.h).

#include <vector>

#include "platform/scaling.h"

struct BITMAP;

// Sets the server's enlargement up for the window just opened or switched,
// showing the picture at the scale, its top left corner at left, top;
// false when the server cannot. What was set up for the window before is
// let go first.
bool start_server_scaling(int scale, int left, int top);

// Once the window is watched (platform/interruptions): the window's
// picture failing, its window destroyed, counts as the window's failure.
void watch_server_scaling_errors();

// Whether frames go to the screen this way now.
bool server_scaling();

// Shows the changed rows of a frame of the game's size, enlarged by the
// server; the rest of the window shows what it showed.
void show_scaled_by_server(BITMAP* frame, const std::vector<Rows>& changed);

#endif
