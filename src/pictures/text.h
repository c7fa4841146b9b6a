#ifndef DISCS_PICTURES_TEXT_H
#define DISCS_PICTURES_TEXT_H

// Text in the library's 8-pixel font, as the game and its screens write it:
// a line centred on the picture, and a notice for the player over a
// screen's picture.

#include <string>
#include <vector>

struct BITMAP;

// A line centred on the picture, its top at y.
void draw_text_line(BITMAP* target, const char* text, int y);

// A message for the player over a screen's picture: its parts split into
// lines that fit the picture's width, centred on a dark band so that they
// read over any picture, the last one ending at bottom.
void draw_notice(BITMAP* target, const std::vector<std::string>& message, int bottom);

#endif
