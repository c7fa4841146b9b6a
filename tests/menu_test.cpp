#include <allegro.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

#include "pictures/assets.h"
#include "screens/menus.h"
#include "pictures/screen.h"
#include "pictures/particle.h"
#include "platform/fatal.h"
#include "scratch_folder.h"

// The leak checker of sanitizer builds; absent from other builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

TEST(MenuLayout, EntriesAndHighlightStandOneAndAHalfFontHeightsApart)
{
    struct Case {
        int first_y;
        double spread;
        int font_height;
        int index;
        int entry;
        int hilite;
    };
    const Case cases[] = {
        {150, 1.5, 20, 0, 150, 150},
        {150, 1.5, 20, 1, 180, 180},
        {150, 1.5, 20, 2, 210, 210},
        {150, 1.5, 20, 3, 240, 240},
        {150, 1.5, 21, 1, 181, 181},
        // Above the top the two truncations part: the highlight rounds up.
        {-150, 1.5, 21, 1, -119, -118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_y << " " << c.font_height << " " << c.index);
        EXPECT_EQ(Menus::entry_y(c.first_y, c.spread, c.font_height, c.index), c.entry);
        EXPECT_EQ(Menus::hilite_y(c.first_y, c.spread, c.font_height, c.index), c.hilite);
    }
}

TEST(MenuLayout, TheGameFontKeepsTheHighlightOnItsEntry)
{
    DATAFILE* data = load_datafile(asset_path(Asset::MENU_FONT).c_str());
    if (!data)
        GTEST_SKIP() << asset_name(Asset::MENU_FONT) << " has not been generated";
    const int height = text_height(static_cast<FONT*>(data[0].dat));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Menus::entry_y(150, 1.5, height, i), 150 + height * i * 3 / 2);
        EXPECT_EQ(Menus::hilite_y(150, 1.5, height, i), Menus::entry_y(150, 1.5, height, i));
    }
    unload_datafile(data);
}

TEST(MenuKeys, OneKeyMovesTheSelectionOrChooses)
{
    struct Case {
        const char* what;
        GameKey key;
        int max_selection;
        int selection;
        int selection_after;
        bool chosen;
    };
    const Case cases[] = {
        {"Up from the first wraps to the last", GameKey::UP, 3, 0, 3, false},
        {"Down from the last wraps to the first", GameKey::DOWN, 3, 3, 0, false},
        {"Down moves on", GameKey::DOWN, 3, 1, 2, false},
        {"Up with one entry", GameKey::UP, 0, 0, 0, false},
        {"Down with one entry", GameKey::DOWN, 0, 0, 0, false},
        {"Enter chooses", GameKey::ENTER, 3, 2, 2, true},
        {"The keypad's Enter chooses", GameKey::PAD_ENTER, 3, 1, 1, true},
        {"Left leaves the selection", GameKey::LEFT, 3, 1, 1, false},
        {"Another key", GameKey::SPACE, 3, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int selection = c.selection;
        EXPECT_EQ(Menus::handle_key(c.key, c.max_selection, selection), c.chosen);
        EXPECT_EQ(selection, c.selection_after);
    }
}

// Over many particles for an entry's row: each starts within the band
// below the row's top and across the whole screen, drifts by at most a
// pixel a step, starts opaque and lives a time of its own, and drifts no
// further than a pixel past the band's limits (or its own start, for one
// that starts below the lower limit); together they fill the band.
TEST(MenuHilite, ParticlesSpreadOverTheirEntrysBand)
{
    constexpr int ROW_Y = 100;
    constexpr int FONT_HEIGHT = 21;
    constexpr int PARTICLES = 5000;
    constexpr int BAND_DEPTH = 30;
    constexpr int LOWEST_LIMIT = ROW_Y + FONT_HEIGHT - 10;
    std::srand(1);
    std::set<int> x_vels, y_vels, lifetimes, start_rows;
    int leftmost = SCREEN_WIDTH, rightmost = -1;
    for (int i = 0; i < PARTICLES; ++i) {
        particle* p = Menus::hilite_particle(nullptr, ROW_Y, FONT_HEIGHT);
        ASSERT_GE(p->get_y(), ROW_Y);
        ASSERT_LT(p->get_y(), ROW_Y + BAND_DEPTH);
        ASSERT_GE(p->get_x(), 0);
        ASSERT_LT(p->get_x(), SCREEN_WIDTH);
        EXPECT_EQ(p->get_alpha(), 255);
        x_vels.insert(p->get_x_vel());
        y_vels.insert(p->get_y_vel());
        lifetimes.insert(p->get_lifetime());
        start_rows.insert(p->get_y());
        leftmost = std::min(leftmost, p->get_x());
        rightmost = std::max(rightmost, p->get_x());
        const int lowest = std::max(p->get_y(), LOWEST_LIMIT) + 1;
        while (p->update()) {
            ASSERT_GE(p->get_y(), ROW_Y - 1) << "particle " << i;
            ASSERT_LE(p->get_y(), lowest) << "particle " << i;
        }
        delete p;
    }
    EXPECT_EQ(x_vels, (std::set<int>{-1, 0, 1}));
    EXPECT_EQ(y_vels, (std::set<int>{-1, 0, 1}));
    EXPECT_EQ(*lifetimes.begin(), 15);
    EXPECT_EQ(*lifetimes.rbegin(), 34);
    EXPECT_EQ(start_rows.size(), static_cast<std::size_t>(BAND_DEPTH));
    EXPECT_LT(leftmost, 10);
    EXPECT_GT(rightmost, SCREEN_WIDTH - 10);
}

// The constructor's load failures, in a folder of their own that holds only
// what each case gives it.
class MenusLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_assets = asset_folder();
        set_asset_folder(folder.path());
        set_fatal_handler([](const char* message) { throw std::runtime_error(message); });
    }

    void TearDown() override
    {
        set_fatal_handler(nullptr);
        set_asset_folder(previous_assets);
    }

    ScratchFolder folder;
    std::string previous_assets;
};

enum class FontFile { NONE, NO_OBJECT, NOT_A_FONT, ONE_GLYPH_FONT };

void put_long(std::ofstream& out, long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.put(static_cast<char>((value >> shift) & 0xff));
}

void put_word(std::ofstream& out, int value)
{
    out.put(static_cast<char>((value >> 8) & 0xff));
    out.put(static_cast<char>(value & 0xff));
}

// An uncompressed datafile as the library reads it: header, object count,
// then each object's type and its chunk of data. The font is the library's
// own format with one monochrome range holding one blank 8x8 glyph.
void write_font_file(FontFile kind)
{
    const std::filesystem::path path = asset_path(Asset::MENU_FONT);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    put_long(out, F_NOPACK_MAGIC);
    put_long(out, DAT_MAGIC);
    put_long(out, kind == FontFile::NO_OBJECT ? 0 : 1);
    if (kind == FontFile::NOT_A_FONT) {
        put_long(out, DAT_DATA);
        put_long(out, 1);
        put_long(out, 1);
        out.put('x');
    } else if (kind == FontFile::ONE_GLYPH_FONT) {
        const int glyph_bytes = 8;
        const int size = 2 + 2 + 1 + 4 + 4 + 2 + 2 + glyph_bytes;
        put_long(out, DAT_FONT);
        put_long(out, size);
        put_long(out, size);
        put_word(out, 0);  // the current font format
        put_word(out, 1);  // ranges
        out.put(1);        // monochrome
        put_long(out, ' ');
        put_long(out, ' ');
        put_word(out, 8);
        put_word(out, 8);
        for (int i = 0; i < glyph_bytes; ++i)
            out.put(0);
    }
}

void write_hilite()
{
    const std::filesystem::path path = asset_path(Asset::HILITE_SPRITE);
    std::filesystem::create_directories(path.parent_path());
    BITMAP* sprite = create_bitmap(4, 4);
    clear_bitmap(sprite);
    save_bitmap(path.c_str(), sprite, nullptr);
    destroy_bitmap(sprite);
}

// In the game a failing constructor ends the process, and a finished one
// lives until it ends, so what the constructor loads is never released; the
// leak checker is told not to count it.
std::string construction_failure()
{
    if (__lsan_disable)
        __lsan_disable();
    std::string message;
    try {
        Menus menus;
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    if (__lsan_enable)
        __lsan_enable();
    return message;
}

TEST_F(MenusLoadTest, EachMissingAssetEndsWithItsOwnMessage)
{
    struct Case {
        FontFile font_file;
        bool hilite;
        const char* message;  // empty when construction succeeds
    };
    const Case cases[] = {
        {FontFile::NONE, true, "Could not load font file"},
        {FontFile::NO_OBJECT, true, "Could not load FROM Font.dat"},
        {FontFile::NOT_A_FONT, true, "Could not load FROM Font.dat"},
        {FontFile::ONE_GLYPH_FONT, false, "Could not load the interface hilight particle graphic"},
        {FontFile::ONE_GLYPH_FONT, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.font_file) << " " << c.hilite);
        std::filesystem::remove(asset_path(Asset::MENU_FONT));
        std::filesystem::remove(asset_path(Asset::HILITE_SPRITE));
        if (c.font_file != FontFile::NONE)
            write_font_file(c.font_file);
        if (c.hilite)
            write_hilite();
        EXPECT_EQ(construction_failure(), c.message);
    }
}

}
