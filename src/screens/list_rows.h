#ifndef DISCS_SCREENS_LIST_ROWS_H
#define DISCS_SCREENS_LIST_ROWS_H

// A screen that lists rows to choose from (the Scores and the Board
// screens): a title, the rows one under the other with the chosen one on a
// band, and the choice moved by Up and Down (round at the ends) or by the
// mouse pointing at a row.

#include <string>

#include "pictures/screen.h"
#include "screens/screen_loop.h"

struct BITMAP;

constexpr int LIST_TITLE_Y = 40;
// Where a line heading the rows' columns stands, above the first.
constexpr int LIST_HEADING_Y = 60;
// Where what the screen has to say ends, under the rows, and its keys
// at the foot.
constexpr int LIST_SAID_BOTTOM = SCREEN_HEIGHT - 60;
constexpr int LIST_HELP_BOTTOM = SCREEN_HEIGHT - 16;

// The title, and each row's text, the chosen one on its band.
void draw_list_title(BITMAP* target, const char* title);
void draw_list_row(BITMAP* target, int index, const std::string& text, bool chosen);

// Moves the choice among rows as the event asks; whether it moved.
bool move_choice(const InputEvent& event, int rows, int& chosen);

#endif
