/*
 * Draws a list's rows and moves the choice among them. Drawing and mouse picking share row_y() and
 * a band starting a third of a row above the text, so a row's band covers just the heights that
 * pick it.
 */
#include "screens/list_rows.h"

#include <allegro.h>

#include "pictures/text.h"

namespace {

constexpr int FIRST_ROW_Y = 80;
constexpr int ROW_HEIGHT = 24;
constexpr int CHOSEN_COLOUR_RGB[] = {40, 70, 140};

int row_y(int index)
{
    return FIRST_ROW_Y + ROW_HEIGHT * index;
}

// The row the point lies on, or -1.
int row_at(int y, int rows)
{
    const int index = (y - row_y(0) + ROW_HEIGHT / 3) / ROW_HEIGHT;
    // Division truncates towards zero, so y = 60 also gives index 0 and the lower bound of 72 has
    // to reject it; row 0 is 72 to 95.
    return y >= row_y(0) - ROW_HEIGHT / 3 && index < rows ? index : -1;
}

} // namespace

void draw_list_title(BITMAP* target, const char* title)
{
    draw_text_line(target, title, LIST_TITLE_Y);
}

void draw_list_row(BITMAP* target, int index, const std::string& text, bool chosen)
{
    const int y = row_y(index);
    if (chosen)
        rectfill(target, 0, y - ROW_HEIGHT / 3, SCREEN_WIDTH - 1, y + ROW_HEIGHT * 2 / 3 - 1,
                 makecol(CHOSEN_COLOUR_RGB[0], CHOSEN_COLOUR_RGB[1], CHOSEN_COLOUR_RGB[2]));
    draw_text_line(target, text.c_str(), y);
}

bool move_choice(const InputEvent& event, int rows, int& chosen)
{
    const int before = chosen;
    if (rows <= 0)
        return false;
    if (event.kind == InputEvent::Kind::POINTER_MOVED || event.kind == InputEvent::Kind::BUTTON_PRESS) {
        const int row = row_at(event.y, rows);
        chosen = row >= 0 ? row : chosen;
    } else if (event.is_key(GameKey::UP)) {
        // Adding rows first keeps the remainder from going negative: 0 of 5 goes to 4.
        chosen = (chosen + rows - 1) % rows;
    } else if (event.is_key(GameKey::DOWN)) {
        chosen = (chosen + 1) % rows;
    }
    return chosen != before;
}
