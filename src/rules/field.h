#ifndef DISCS_RULES_FIELD_H
#define DISCS_RULES_FIELD_H

// The play field is the whole screen: the discs bounce off its edges, the
// pointer stays inside it, and every buffer, the window and the renderer's
// frames have its size.
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

#endif
