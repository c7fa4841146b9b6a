/*
 * Draws a vertical text menu and turns keys or a point into an entry. The selection stays with the
 * caller, who must give draw_frame() and entry_at() the same last entry, first line and spread, or
 * the mouse picks other lines than those drawn. Each drawn frame also hands new highlight
 * particles to the graphics service.
 */
#include "screens/menus.h"

#include <allegro.h>
#include <cstdlib>

#include "pictures/drawing.h"
#include "pictures/globals.h"
#include "pictures/graphics.h"
#include "pictures/particle.h"
#include "pictures/pictures.h"

namespace {
constexpr int MENU_CENTRE_X = SCREEN_WIDTH / 2;

constexpr int HILITE_PARTICLES_PER_FRAME = 4;
constexpr int HILITE_ALPHA = 255;
// Speeds of -1, 0 or +1 pixel per step on each axis.
constexpr int HILITE_SPEEDS = 3;
constexpr int HILITE_BAND_DEPTH = 30;
constexpr int HILITE_SHORTEST_LIFE = 15;
constexpr int HILITE_LIFE_RANGE = 20;
// Keeps the band's lower limit inside the entry's text line.
constexpr int HILITE_BOTTOM_INSET = 10;
}

Menus::Menus()
{
    myGlobals = Globals::Instance();
    // Borrowed from the graphics service, so the destructor leaves it alone.
    buf = myGlobals->getGraphics()->get_buffer();
    font_data = load_menu_font(interface_font);
    hilite_particle_bmp = load_picture(Asset::HILITE_SPRITE);
}

Menus::~Menus()
{
    destroy_bitmap(hilite_particle_bmp);
    // Releases interface_font too, which lies inside this datafile.
    unload_datafile(font_data);
}

void Menus::draw_frame(int max_selection, int first_y, double spread, const char names[][MENU_NAME_LENGTH],
                       int selection)
{
    clear_picture(buf);
    // max_selection is the last index, not a count, hence the inclusive loop.
    for (int i = 0; i <= max_selection; ++i) {
        const int y = entry_y(first_y, spread, text_height(interface_font), i);
        textout_centre_ex(buf, interface_font, names[i], MENU_CENTRE_X, y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
    }
    draw_hilite(hilite_y(first_y, spread, text_height(interface_font), selection));
}

bool Menus::handle_key(GameKey pressed, int max_selection, int& selection)
{
    switch (pressed) {
    case GameKey::ENTER:
    case GameKey::PAD_ENTER:
        return true;
    case GameKey::UP:
        selection = selection > 0 ? selection - 1 : max_selection;
        break;
    case GameKey::DOWN:
        selection = selection < max_selection ? selection + 1 : 0;
        break;
    default:
        break;
    }
    return false;
}

int Menus::entry_at(int max_selection, int first_y, double spread, int x, int y) const
{
    const int height = text_height(interface_font);
    // An entry takes the full screen width, not just the width of its text.
    if (x < 0 || x >= SCREEN_WIDTH)
        return NO_ENTRY;
    // The top line belongs to an entry and the next entry's top does not: with a text height of
    // 20, spread 1.5 and first_y 150, entry 0 takes 150 to 179. The last entry ends where one more
    // would begin.
    for (int i = 0; i <= max_selection; ++i)
        if (y >= entry_y(first_y, spread, height, i) && y < entry_y(first_y, spread, height, i + 1))
            return i;
    return NO_ENTRY;
}

int Menus::entry_y(int first_y, double spread, int font_height, int index)
{
    // Only the offset is truncated: 15 * 1 * 1.5 = 22.5 becomes 22, and first_y 150 gives 172.
    return first_y + static_cast<int>(static_cast<double>(font_height * index) * spread);
}

int Menus::hilite_y(int first_y, double spread, int font_height, int selection)
{
    // Here the sum is truncated, towards zero: a first_y of -30 with an offset of 22.5 gives -7,
    // where entry_y() gives -8.
    return static_cast<int>(font_height * (static_cast<double>(selection) * spread) + static_cast<double>(first_y));
}

particle* Menus::hilite_particle(BITMAP* sprite, int y, int font_height)
{
    // Separate statements fix the order in which the random numbers are drawn.
    const int y_vel = std::rand() % HILITE_SPEEDS - 1;
    const int x_vel = std::rand() % HILITE_SPEEDS - 1;
    const int start_y = y + std::rand() % HILITE_BAND_DEPTH;
    const int start_x = std::rand() % SCREEN_WIDTH;
    // From 15 to 34.
    const int lifetime = std::rand() % HILITE_LIFE_RANGE + HILITE_SHORTEST_LIFE;
    particle* hilite = new particle(HILITE_ALPHA, lifetime, sprite, start_x, start_y, x_vel, y_vel);
    hilite->set_limits(SCREEN_WIDTH, 0, y + font_height - HILITE_BOTTOM_INSET, y);
    return hilite;
}

void Menus::draw_hilite(int y)
{
    for (int i = 0; i < HILITE_PARTICLES_PER_FRAME; ++i)
        myGlobals->getGraphics()->add_particle(hilite_particle(hilite_particle_bmp, y, text_height(interface_font)));
    // Leaves Allegro in solid drawing mode for whatever is drawn next.
    solid_mode();
}
