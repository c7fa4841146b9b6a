#ifndef DISCS_PICTURES_PICTURES_H
#define DISCS_PICTURES_PICTURES_H

// Every picture the game shows, and the menu's font, is loaded here, and
// here alone is decided what one that cannot be loaded does: most end the
// run with a message naming them (fatal()), in the order the game loads
// them; a disc's sprite is reported and the game goes on without it (its
// discs are drawn plainly, FrameRenderer). (The title music is the sound
// layer's: without it the title is silent.)

#include "pictures/assets.h"

struct BITMAP;
struct DATAFILE;
struct FONT;

// The picture, or null for a picture the game goes on without.
BITMAP* load_picture(Asset asset);

// A picture loaded as load_picture() loads it, released with the object.
class Picture {
public:
    explicit Picture(Asset asset) : bitmap_(load_picture(asset)) {}
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    BITMAP* bitmap() const { return bitmap_; }

private:
    BITMAP* bitmap_;
};

// The menu's font file, whose first object is the font; the file is to be
// unloaded with unload_datafile().
DATAFILE* load_menu_font(FONT*& menu_font);

#endif
