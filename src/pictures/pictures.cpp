#include "pictures/pictures.h"

#include <allegro.h>
#include <cstdio>

#include "platform/fatal.h"

namespace {

// What is said when the picture cannot be loaded (its name in place of %s),
// and whether the run ends there.
struct MissingPicture {
    const char* message;
    bool fatal;
};

MissingPicture when_missing(Asset asset)
{
    switch (asset) {
    case Asset::CHASER_SPRITE:
    case Asset::STRAIGHT_SPRITE:
        return {"Error reading %s!\n", false};
    case Asset::HILITE_SPRITE:
        return {"Could not load the interface hilight particle graphic", true};
    default:
        return {"Could not load %s", true};
    }
}

} // namespace

BITMAP* load_picture(Asset asset)
{
    PALETTE palette;
    BITMAP* picture = load_bitmap(asset_path(asset).c_str(), palette);
    if (picture)
        return picture;
    MissingPicture missing = when_missing(asset);
    char message[256];
    std::snprintf(message, sizeof(message), missing.message, asset_name(asset));
    if (missing.fatal)
        fatal(message);
    alert(message);
    return nullptr;
}

Picture::~Picture()
{
    destroy_bitmap(bitmap_);
}

DATAFILE* load_menu_font(FONT*& menu_font)
{
    DATAFILE* file = load_datafile(asset_path(Asset::MENU_FONT).c_str());
    if (!file)
        fatal("Could not load font file");
    // Object 0 must really be a font: anything else taken as one would
    // crash the first time the menu draws.
    menu_font = file[0].type == DAT_FONT ? static_cast<FONT*>(file[0].dat) : nullptr;
    if (!menu_font)
        fatal("Could not load FROM Font.dat");
    return file;
}
