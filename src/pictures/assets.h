#ifndef DISCS_PICTURES_ASSETS_H
#define DISCS_PICTURES_ASSETS_H

// Every file the game loads, by its path inside the game's asset folder:
// the build folder for a game run from its build tree, <prefix>/share/discs
// for an installed one, /usr/share/games/discs for the Debian package's. The table is the one list of them: the game and
// the tools load from it, the asset generator writes to it, the build reads
// its outputs from it (CMakeLists.txt) and the tests get it from game_facts.

#include <string>

// Keep one entry a line: the build reads this table with a pattern.
#define DISCS_ASSET_TABLE(ASSET)                        \
    ASSET(BACKGROUND, "gfx/bg.jpg")                     \
    ASSET(TITLE_PICTURE, "gfx/intro.jpg")               \
    ASSET(END_PICTURE, "gfx/entro.jpg")                 \
    ASSET(POINTER_SPRITE, "gfx/MousePointer.bmp")       \
    ASSET(CHASER_SPRITE, "gfx/pic_orbit.bmp")           \
    ASSET(STRAIGHT_SPRITE, "gfx/pic_zombie.bmp")        \
    ASSET(HILITE_SPRITE, "gfx/hilite.bmp")              \
    ASSET(GHOST_SPRITE, "gfx/ghost_pointer.bmp")        \
    ASSET(MENU_FONT, "dat/font.dat")                    \
    ASSET(TITLE_MUSIC, "Music/authentically_chinese.ogg")

#define DISCS_ASSET_ID(id, path) id,
enum class Asset { DISCS_ASSET_TABLE(DISCS_ASSET_ID) };
#undef DISCS_ASSET_ID

#define DISCS_ASSET_PATH(id, path) path,
constexpr const char* ASSET_NAMES[] = {DISCS_ASSET_TABLE(DISCS_ASSET_PATH)};
#undef DISCS_ASSET_PATH

// The asset's path inside the asset folder, as messages name it.
constexpr const char* asset_name(Asset asset)
{
    return ASSET_NAMES[static_cast<int>(asset)];
}

// Where the assets are looked for: set_asset_folder()'s folder, or else the
// one found next to the running program (see above).
const std::string& asset_folder();
void set_asset_folder(const std::string& folder);

// Whether the assets were found beside the running program: a game run
// from its build tree.
bool assets_beside_program();

// The asset's file, for loading.
std::string asset_path(Asset asset);

#endif
