#ifndef DISCS_SCREENS_MENUS_H
#define DISCS_SCREENS_MENUS_H

#include "screens/screen_loop.h"

struct BITMAP;
struct DATAFILE;
struct FONT;
class Globals;
class particle;

// Length of an entry's name row, terminator included.
constexpr int MENU_NAME_LENGTH = 50;

// What entry_at() gives for a point on no entry.
constexpr int NO_ENTRY = -1;

// A vertical text menu drawn into the frame service's buffer, with the
// selected entry marked by a band of fading particles. The menu's screen
// (screens/screens.h) runs it a frame at a time.
class Menus {
public:
    // Loads the menu font and the highlight sprite; ends the process if
    // either is missing.
    Menus();
    ~Menus();
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    // One frame of the menu drawn into the frame service's buffer, before
    // the service ends the frame: the entries and this frame's highlight
    // particles.
    void draw_frame(int max_selection, int first_y, double spread, const char names[][MENU_NAME_LENGTH],
                    int selection);

    // Acts on one key of the menu of entries 0 to max_selection: Up and
    // Down move the selection, Enter chooses it (true).
    static bool handle_key(GameKey pressed, int max_selection, int& selection);

    // The entry whose line the point (in the menu's pixels) lies on, from
    // the top of its text to the top of the next; NO_ENTRY for none.
    int entry_at(int max_selection, int first_y, double spread, int x, int y) const;

    // Top of entry `index`.
    static int entry_y(int first_y, double spread, int font_height, int index);
    // Top of the highlight band; the truncation comes after first_y is
    // added, so for odd products it can stand apart from entry_y.
    static int hilite_y(int first_y, double spread, int font_height, int selection);

    // A new highlight particle for the band whose top is at y; the caller
    // owns it.
    static particle* hilite_particle(BITMAP* sprite, int y, int font_height);

private:
    void draw_hilite(int y);

    // The font lives inside its datafile, which is kept whole for it.
    DATAFILE* font_data;
    FONT* interface_font;
    BITMAP* hilite_particle_bmp;
    BITMAP* buf;
    Globals* myGlobals;
};

#endif
