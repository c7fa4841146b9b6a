/*
 * Loads pictures, sprites, a font and music through asset_path() and checks what the drawing code
 * relies on: sizes, darkness, transparent corners, solid discs and file formats. Bitmaps come from
 * load(), which hands over ownership or null, so the tests assert on null before touching a pixel.
 * The colour checks all read through rgb_at(), which turns a raw pixel into channels from 0 to
 * 255.
 */
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "pictures/assets.h"
#include "pictures/screen.h"

// The generated assets, loaded the way the game loads them.
namespace {

// Brightest channel a pixel may have where the game must stay readable:
// behind its white 8-pixel footer text and anywhere behind the discs.
constexpr int kFooterBrightest = 48;
// Both limits are exclusive, as the tests compare with EXPECT_LT: a channel of 63 passes here and
// 64 fails.
constexpr int kBackgroundBrightest = 64;

using Bitmap = std::unique_ptr<BITMAP, decltype(&destroy_bitmap)>;

struct Rgb {
    int r, g, b;
};

Bitmap load(Asset asset)
{
    return Bitmap(load_bitmap(asset_path(asset).c_str(), nullptr), destroy_bitmap);
}

// The bitmap's own depth decodes the pixel, since a memory bitmap need not share the screen's
// format. x and y must lie inside: getpixel() returns -1 outside, which is no colour.
Rgb rgb_at(BITMAP* bmp, int x, int y)
{
    const int depth = bitmap_color_depth(bmp);
    const int c = getpixel(bmp, x, y);
    return {getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c)};
}

// Allegro's transparent colour in true colour modes. The exact comparison holds at 15 and 16 bits
// too, where full channels scale back to 255.
bool is_mask(BITMAP* bmp, int x, int y)
{
    const Rgb c = rgb_at(bmp, x, y);
    return c.r == 255 && c.g == 0 && c.b == 255;
}

// Catches edges blended with the mask colour: magenta mixed half and half with a grey of 100 gives
// about (177, 50, 177), which counts as pinkish. Pure mask pixels count too, so callers must skip
// them first.
bool looks_pinkish(Rgb c)
{
    return c.r > 160 && c.b > 160 && c.g < 110;
}

// Takes the largest single channel, not a perceived brightness, so (0, 0, 70) gives 70. Row bottom
// is excluded, and an empty range gives 0.
int brightest_in(BITMAP* bmp, int top, int bottom)
{
    int brightest = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const Rgb c = rgb_at(bmp, x, y);
            brightest = std::max({brightest, c.r, c.g, c.b});
        }
    return brightest;
}

void expect_corners_masked(BITMAP* bmp, const std::string& name)
{
    EXPECT_TRUE(is_mask(bmp, 0, 0)) << name;
    EXPECT_TRUE(is_mask(bmp, bmp->w - 1, 0)) << name;
    EXPECT_TRUE(is_mask(bmp, 0, bmp->h - 1)) << name;
    EXPECT_TRUE(is_mask(bmp, bmp->w - 1, bmp->h - 1)) << name;
}

Rgb centre_of(BITMAP* bmp)
{
    return rgb_at(bmp, bmp->w / 2, bmp->h / 2);
}

} // namespace

TEST(Assets, PicturesFillTheScreen)
{
    for (Asset asset : {Asset::BACKGROUND, Asset::TITLE_PICTURE, Asset::END_PICTURE}) {
        const Bitmap picture = load(asset);
        ASSERT_NE(picture, nullptr) << asset_name(asset);
        EXPECT_EQ(picture->w, SCREEN_WIDTH) << asset_name(asset);
        EXPECT_EQ(picture->h, SCREEN_HEIGHT) << asset_name(asset);
    }
}

TEST(Assets, BackgroundIsDarkEverywhere)
{
    const Bitmap bg = load(Asset::BACKGROUND);
    ASSERT_NE(bg, nullptr);
    EXPECT_LT(brightest_in(bg.get(), 0, bg->h), kBackgroundBrightest);
}

TEST(Assets, EndPictureFooterIsDarkForTheScoreText)
{
    const Bitmap end = load(Asset::END_PICTURE);
    ASSERT_NE(end, nullptr);
    EXPECT_LT(brightest_in(end.get(), END_FOOTER_TOP, end->h), kFooterBrightest);
}

TEST(Assets, SpritesShowOnlyTheirShape)
{
    for (Asset asset : {Asset::POINTER_SPRITE, Asset::GHOST_SPRITE, Asset::CHASER_SPRITE, Asset::STRAIGHT_SPRITE,
                        Asset::HILITE_SPRITE}) {
        const Bitmap sprite = load(asset);
        ASSERT_NE(sprite, nullptr) << asset_name(asset);
        expect_corners_masked(sprite.get(), asset_name(asset));
    }
}

// The ghost's pointer too: a ghost where the recording had its pointer
// points where the recorded one did.
TEST(Assets, PointerTipIsAtTheTopLeft)
{
    for (Asset asset : {Asset::POINTER_SPRITE, Asset::GHOST_SPRITE}) {
        const Bitmap pointer = load(asset);
        ASSERT_NE(pointer, nullptr) << asset_name(asset);
        // Just inside the corner, because the corner pixel itself must be masked.
        EXPECT_FALSE(is_mask(pointer.get(), 1, 2)) << asset_name(asset);
        EXPECT_TRUE(is_mask(pointer.get(), pointer->w - 2, 2)) << asset_name(asset);
    }
}

TEST(Assets, DiscSpritesAreSolidWithoutPinkFringes)
{
    for (Asset asset : {Asset::CHASER_SPRITE, Asset::STRAIGHT_SPRITE, Asset::HILITE_SPRITE}) {
        const char* path = asset_name(asset);
        const Bitmap disc = load(asset);
        ASSERT_NE(disc, nullptr) << path;
        EXPECT_FALSE(is_mask(disc.get(), disc->w / 2, disc->h / 2)) << path;
        for (int y = 0; y < disc->h; ++y) {
            for (int x = 0; x < disc->w; ++x) {
                if (!is_mask(disc.get(), x, y)) {
                    // ASSERT ends the test at the first fringe pixel, so a bad sprite doesn't
                    // report thousands.
                    ASSERT_FALSE(looks_pinkish(rgb_at(disc.get(), x, y))) << path << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Assets, ChasingDiscLooksDifferentFromTheOthers)
{
    // Compared with the sum of the three channel differences, at most 765: (200, 40, 40) against
    // (40, 80, 200) gives 360 and passes.
    constexpr int kClearlyDifferent = 200;
    const Bitmap chaser = load(Asset::CHASER_SPRITE);
    const Bitmap straight = load(Asset::STRAIGHT_SPRITE);
    ASSERT_NE(chaser, nullptr);
    ASSERT_NE(straight, nullptr);
    const Rgb a = centre_of(chaser.get());
    const Rgb b = centre_of(straight.get());
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), kClearlyDifferent);
}

TEST(Assets, MenuFontIsLargerThanTheDefaultAndTakesAColour)
{
    constexpr int kMenuFontHeight = 21;
    std::unique_ptr<DATAFILE, decltype(&unload_datafile)> data(load_datafile(asset_path(Asset::MENU_FONT).c_str()), unload_datafile);
    ASSERT_NE(data, nullptr);
    // dat is an untyped pointer, so the type must be checked before the cast below. The font
    // belongs to data and is freed with it.
    ASSERT_EQ(data.get()[0].type, DAT_FONT);
    FONT* menu = static_cast<FONT*>(data.get()[0].dat);
    EXPECT_EQ(text_height(menu), kMenuFontHeight);
    EXPECT_GT(text_height(menu), text_height(font));
    // Allegro draws a mono font in the colour passed with the text.
    EXPECT_TRUE(is_mono_font(menu));
    EXPECT_GT(text_length(menu, "Play"), text_length(menu, "."));
}

TEST(Assets, TitleMusicIsAnOggVorbisStream)
{
    constexpr size_t kAtLeastBytes = 100 * 1024;
    std::ifstream in(asset_path(Asset::TITLE_MUSIC), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.compare(0, 4, "OggS"), 0);
    // A Vorbis identification header starts with packet type 1 and this word; the escape ends at
    // "v", which is no hex digit.
    EXPECT_NE(bytes.find("\x01vorbis"), std::string::npos);
    EXPECT_GT(bytes.size(), kAtLeastBytes);
}
