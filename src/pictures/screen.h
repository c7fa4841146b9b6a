#ifndef DISCS_PICTURES_SCREEN_H
#define DISCS_PICTURES_SCREEN_H

// What every screen of the game shares: the screen's size (the play
// field's, rules/field.h), which is also the size of the buffers the screens
// are composed in, the look of text, and the rows of the end screen's
// footer, which its picture leaves dark for the text.

#include "rules/field.h"

constexpr int TEXT_COLOUR = 0xffffff;
constexpr int TRANSPARENT_BACKGROUND = -1;

constexpr int END_FOOTER_TOP = 440;
constexpr int END_PROMPT_Y = 450;
constexpr int END_SCORE_Y = 460;
// Where the end screen says that the game could not be stored.
constexpr int END_STORE_Y = 470;
constexpr const char* END_PROMPT = "Play again?  [Y]es / [N]o / [R]eplay";
// Where the end screen offers to send the game to the board, and then says
// what the board made of it.
constexpr int END_BOARD_Y = END_FOOTER_TOP;
constexpr const char* END_BOARD_OFFER = "U: send to the board";

#endif
