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
void enlarge_rows(BITMAP* source, BITMAP* target, int scale, const Colour& colour)
{
    const std::size_t row_bytes = sizeof(Pixel) * source->w * scale;
    for (int y = 0; y < source->h; ++y) {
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
    if (bitmap_color_depth(target) == DESKTOP_DEPTH) {
        enlarge_rows<std::uint32_t>(source, target, scale, desktop_colours());
    } else {
        enlarge_rows<std::uint16_t>(source, target, scale, SameColour{});
    }
}

void convert_to_desktop(BITMAP* source, unsigned char* target, int pitch)
{
    const ColourTable& colour = desktop_colours();
    for (int y = 0; y < source->h; ++y) {
        const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(source->line[y]);
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * pitch);
        std::transform(from, from + source->w, to, [&colour](std::uint16_t pixel) { return colour(pixel); });
    }
}

int MovementScale::game_pixels(int screen_pixels)
{
    const int total = carry_ + screen_pixels;
    const int moved = total / scale_;
    carry_ = total - moved * scale_;
    return moved;
}
