// Prints which pixels a line of text covers when the game draws it centred
// on the screen: one row of 0/1 per pixel row, as wide as the screen. End-to-end tests compare
// this with the screen to read what the game shows.
//
//   text_mask TEXT            the library's default font
//   text_mask TEXT FONT.dat   object 0 of a font datafile

#include <allegro.h>
#include <cstdio>

#include "pictures/screen.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    start_headless();
    FONT* face = font;
    DATAFILE* data = nullptr;
    if (argc > 2) {
        data = load_datafile(argv[2]);
        if (!data)
            return 2;
        face = static_cast<FONT*>(data[0].dat);
    }
    int height = text_height(face);
    BITMAP* band = create_bitmap(SCREEN_WIDTH, height);
    clear_to_color(band, 0);
    textout_centre_ex(band, face, argv[1], SCREEN_WIDTH / 2, 0, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            std::putchar(getpixel(band, x, y) ? '1' : '0');
        std::putchar('\n');
    }
    destroy_bitmap(band);
    if (data)
        unload_datafile(data);
    return 0;
}
