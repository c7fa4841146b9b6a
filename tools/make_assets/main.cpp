// Writes the game's pictures, sprites, menu font, title tune and icon into a
// build folder. Every byte follows from this source, so two runs give equal
// files.
#include "pictures/assets.h"
#include "canvas.h"
#include "disc_look.h"
#include "font_datafile.h"
#include "icon.h"
#include "music.h"
#include "pictures.h"
#include "sprites.h"

#include <allegro.h>
#include <jpgalleg.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int kJpegQuality = 92;
constexpr int kMenuFontPixels = 17;
// Appended directly to the font folder, hence the leading slash.
const char* const kMenuFontFile = "/DejaVuSans-Bold.ttf";

void save_jpeg(const Canvas& canvas, const std::string& path)
{
    // jpgalleg reads the palette even for true-colour bitmaps.
    PALETTE pal;
    generate_332_palette(pal);
    // The bitmap belongs to this function. It is destroyed before the result is checked, so a
    // failed save does not leak it.
    BITMAP* bmp = canvas.to_bitmap();
    const int result = save_jpg_ex(path.c_str(), bmp, pal, kJpegQuality, JPG_SAMPLING_444, nullptr);
    destroy_bitmap(bmp);
    if (result != JPG_ERROR_NONE)
        throw std::runtime_error("cannot write " + path);
}

// save_bitmap picks the file format from the path's extension. Quantising turns kMaskPink into
// exactly 255, 0, 255, the value masked blits compare against.
void save_sprite(const Canvas& canvas, const std::string& path)
{
    PALETTE pal;
    generate_332_palette(pal);
    BITMAP* bmp = canvas.to_bitmap();
    const int result = save_bitmap(path.c_str(), bmp, pal);
    destroy_bitmap(bmp);
    if (result != 0)
        throw std::runtime_error("cannot write " + path);
}

// Where the asset goes, its folder made.
std::string output_path(const std::string& out, Asset asset)
{
    const std::filesystem::path path = std::filesystem::path(out) / asset_name(asset);
    // The savers do not create folders themselves, so this has to happen before any of them opens
    // the path. An existing folder is left as it is.
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

// Runs the steps one after another and stops at the first exception, leaving the files written so
// far in place. The pictures with lettering and the menu font take their typefaces from font_dir,
// while the icon writer gets the output root because it lays out its own folders.
void make_all(const std::string& out, const std::string& dat_tool, const std::string& font_dir)
{
    save_jpeg(make_background(), output_path(out, Asset::BACKGROUND));
    save_jpeg(make_title(font_dir), output_path(out, Asset::TITLE_PICTURE));
    save_jpeg(make_game_over(font_dir), output_path(out, Asset::END_PICTURE));
    save_sprite(make_pointer(), output_path(out, Asset::POINTER_SPRITE));
    save_sprite(make_ghost_pointer(), output_path(out, Asset::GHOST_SPRITE));
    save_sprite(make_disc_sprite(chaser_look()), output_path(out, Asset::CHASER_SPRITE));
    save_sprite(make_disc_sprite(straight_look()), output_path(out, Asset::STRAIGHT_SPRITE));
    save_sprite(make_hilite(), output_path(out, Asset::HILITE_SPRITE));
    make_font_datafile(font_dir + kMenuFontFile, kMenuFontPixels, dat_tool, output_path(out, Asset::MENU_FONT));
    make_title_music(output_path(out, Asset::TITLE_MUSIC));
    make_icons(out);
}

} // namespace

int main(int argc, char** argv)
{
    // The program name counts as an argument, so three operands make 4. Wrong usage exits with 2,
    // to tell it apart from a failed run, which exits with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR DAT_TOOL FONT_DIR\n", argv[0]);
        return 2;
    }
    // SYSTEM_NONE gives Allegro's bitmap and file routines without a display, so the tool can run
    // on a build machine with no screen. It has to come before any bitmap is created.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_assets: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(24);
    jpgalleg_init();
    // The helpers report failure by throwing; catching here turns that into a message and a
    // nonzero exit code, so a build that runs the tool stops.
    try {
        make_all(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
