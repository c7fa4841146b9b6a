#ifndef DISCS_PICTURES_TEXT_H
#define DISCS_PICTURES_TEXT_H

// Text in the library's 8-pixel font, as the game and its screens write it:
// a line centred on the picture; a message wrapped to the picture's width;
// rows of text stacked one under the other, each in as many lines as it
// needs, so that a screen places what it has to say from how much there is,
// never off the picture nor over another row; and a notice for the player
// over a screen's picture.

#include <string>
#include <vector>

#include "pictures/screen.h"
#include "platform/window.h"

struct BITMAP;

// A line of the font and the gap under it.
constexpr int TEXT_LINE_HEIGHT = 10;
// Text keeps a glyph's width from the picture's edges, so that a line never
// runs to the frame of the window.
constexpr int TEXT_EDGE = GLYPH_WIDTH;
constexpr int TEXT_SIDE = TEXT_EDGE;
constexpr int TEXT_WIDEST = SCREEN_WIDTH - 2 * TEXT_SIDE;

// How wide the text is drawn, in pixels.
int text_width(const std::string& text);

// The text in lines no wider than width pixels, split at spaces; a word
// wider than that (a long path) is split where it must be. Nothing is lost:
// the lines with the spaces they were split at are the text.
std::vector<std::string> wrap_text(const std::string& text, int width = TEXT_WIDEST);

// A line of text where it is drawn.
struct PlacedLine {
    std::string text;
    int left;
    int top;
    int width;
    int height;
};

// The rows centred on the picture, each wrapped to TEXT_WIDEST in as many
// lines as it needs, one under the other, the last line's foot at bottom;
// empty rows keep their place as a blank line.
std::vector<PlacedLine> stack_rows(const std::vector<std::string>& rows, int bottom);

// Where rows end that are to end at bottom: there, or lower where they
// would otherwise rise past the picture's top edge, never past its foot.
int rows_bottom(const std::vector<std::string>& rows, int bottom);

// A line centred on the picture, its top at y.
void draw_text_line(BITMAP* target, const char* text, int y);

// A message for the player over a screen's picture: its parts as rows
// (stack_rows), on a dark band so that they read over any picture, the last
// one ending at bottom.
void draw_notice(BITMAP* target, const std::vector<std::string>& message, int bottom);

#endif
