#ifndef DISCS_PICTURES_SCREEN_H
#define DISCS_PICTURES_SCREEN_H

// What every screen of the game shares: the screen's size (the play
// field's, rules/field.h), which is also the size of the buffers the screens
// are composed in, the look of text, and where the end screen's rows stand:
// from the foot of its picture up, never higher than END_ROWS_TOP, which the
// picture keeps clear of its words.

#include "rules/field.h"

constexpr int TEXT_COLOUR = 0xffffff;
constexpr int TRANSPARENT_BACKGROUND = -1;

// A race's ghost, in a colour of its own: its pointer's (make_assets paints
// it so) and its score's beside it. The lilac of the title's glow, which no
// disc and not the player's white pointer has.
struct ScreenRgb {
    int r, g, b;
};
constexpr ScreenRgb GHOST_RGB = {196, 160, 255};

// The end picture's dark footer.
constexpr int END_FOOTER_TOP = 440;
constexpr int END_ROWS_TOP = 240;
constexpr int END_ROWS_BOTTOM = SCREEN_HEIGHT - 8;
constexpr const char* END_PROMPT = "Play again?  [Y]es / [N]o / [R]eplay";
// The end screen's offer to send the game to the board, which then says
// what the board made of it.
constexpr const char* END_BOARD_OFFER = "U: send to the board";
// The first U asks for the name to send under, typed after the prompt with
// a cursor after it.
constexpr const char* END_NAME_PROMPT = "Your name on the board: ";
constexpr const char END_NAME_CURSOR = '_';
constexpr const char* END_NAME_HINT = "Enter: send   Escape: not now";

#endif
