#include "platform/scaling.h"

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/pixels.h"
#include "rules/field.h"

namespace {

static_assert(COLOUR_DEPTH == 16, "the game's pixels are read as 16-bit values");
constexpr int COLOURS_16 = 1 << 16;
constexpr int TABLE_SIDE = 256;
// Unchanged rows between two changed ones that are sent again rather than
// split the run.
constexpr int ROWS_BRIDGED = 4;

// Every 16-bit colour as the library converts it to 32 bits, so that a
// frame enlarged here looks exactly as the library's own copy would show it.
class ColourTable {
public:
    ColourTable() : colours_(COLOURS_16)
    {
        BITMAP* every = create_bitmap_ex(COLOUR_DEPTH, TABLE_SIDE, TABLE_SIDE);
        BITMAP* converted = create_bitmap_ex(DESKTOP_DEPTH, TABLE_SIDE, TABLE_SIDE);
        for (int colour = 0; colour < COLOURS_16; ++colour)
            putpixel(every, colour % TABLE_SIDE, colour / TABLE_SIDE, colour);
        blit(every, converted, 0, 0, 0, 0, TABLE_SIDE, TABLE_SIDE);
        for (int colour = 0; colour < COLOURS_16; ++colour)
            colours_[colour] = getpixel(converted, colour % TABLE_SIDE, colour / TABLE_SIDE);
        destroy_bitmap(every);
        destroy_bitmap(converted);
    }

    std::uint32_t operator()(std::uint16_t colour) const { return colours_[colour]; }

private:
    std::vector<std::uint32_t> colours_;
};

struct SameColour {
    std::uint16_t operator()(std::uint16_t colour) const { return colour; }
};

const ColourTable& desktop_colours()
{
    static const ColourTable table;
    return table;
}

// Each row of source once, pixel by pixel, then copied for the rest of its
// square's rows.
template <typename Pixel, typename Colour>
void enlarge_rows(BITMAP* source, BITMAP* target, int scale, Rows rows, const Colour& colour)
{
    const std::size_t row_bytes = sizeof(Pixel) * source->w * scale;
    for (int y = rows.top; y < rows.top + rows.count; ++y) {
        const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(source->line[y]);
        Pixel* to = reinterpret_cast<Pixel*>(target->line[y * scale]);
        for (int x = 0; x < source->w; ++x)
            to = std::fill_n(to, scale, colour(from[x]));
        for (int copy = 1; copy < scale; ++copy)
            std::memcpy(target->line[y * scale + copy], target->line[y * scale], row_bytes);
    }
}

} // namespace

PixelSize scaled_picture(int scale)
{
    return {SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
}

int largest_scale(PixelSize room)
{
    return std::clamp(std::min(room.width / SCREEN_WIDTH, room.height / SCREEN_HEIGHT), 1, MAX_WINDOW_SCALE);
}

void enlarge(BITMAP* source, BITMAP* target, int scale)
{
    enlarge(source, target, scale, Rows{0, source->h});
}

void enlarge(BITMAP* source, BITMAP* target, int scale, Rows rows)
{
    if (bitmap_color_depth(target) == DESKTOP_DEPTH) {
        enlarge_rows<std::uint32_t>(source, target, scale, rows, desktop_colours());
    } else {
        enlarge_rows<std::uint16_t>(source, target, scale, rows, SameColour{});
    }
}

void convert_to_desktop(BITMAP* source, Rows rows, unsigned char* target, int pitch)
{
    const ColourTable& colour = desktop_colours();
    for (int y = rows.top; y < rows.top + rows.count; ++y) {
        const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(source->line[y]);
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * pitch);
        std::transform(from, from + source->w, to, [&colour](std::uint16_t pixel) { return colour(pixel); });
    }
}

std::vector<Rows> copy_changed_rows(BITMAP* source, BITMAP* kept)
{
    const std::size_t row_bytes = static_cast<std::size_t>(source->w) * sizeof(std::uint16_t);
    std::vector<Rows> changed;
    for (int y = 0; y < source->h; ++y) {
        if (std::memcmp(source->line[y], kept->line[y], row_bytes) == 0)
            continue;
        std::memcpy(kept->line[y], source->line[y], row_bytes);
        if (!changed.empty() && y - (changed.back().top + changed.back().count) <= ROWS_BRIDGED)
            changed.back().count = y + 1 - changed.back().top;
        else
            changed.push_back({y, 1});
    }
    return changed;
}

int MovementScale::game_pixels(int screen_pixels)
{
    const int total = carry_ + screen_pixels;
    const int moved = total / scale_;
    carry_ = total - moved * scale_;
    return moved;
}
