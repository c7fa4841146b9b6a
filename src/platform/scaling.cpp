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
constexpr int CHANNEL_BITS = 8;
constexpr int RED_BLUE_BITS = 5;
constexpr int GREEN_BITS = 6;
constexpr std::uint32_t RED_BLUE_MAX = (1u << RED_BLUE_BITS) - 1;
constexpr std::uint32_t GREEN_MAX = (1u << GREEN_BITS) - 1;
// Unchanged rows between two changed ones that are sent again rather than
// split the run.
constexpr int ROWS_BRIDGED = 4;

// A 16-bit colour as the library converts it to 32 bits, so that a frame
// enlarged here looks exactly as the library's own copy would show it: each
// channel widened to 8 bits with its top bits repeated below it, which is
// the library's rounding of channel * 255 / its maximum. Worked out rather
// than looked up, so that the compiler converts many pixels at once; the
// library's layouts are read once, as the converter is made, so that no
// pixel written makes the loop read them again.
class DesktopColour {
public:
    DesktopColour()
        : red_from_(_rgb_r_shift_16), green_from_(_rgb_g_shift_16), blue_from_(_rgb_b_shift_16),
          red_to_(_rgb_r_shift_32), green_to_(_rgb_g_shift_32), blue_to_(_rgb_b_shift_32)
    {
    }

    std::uint32_t operator()(std::uint16_t colour) const
    {
        const std::uint32_t red = (colour >> red_from_) & RED_BLUE_MAX;
        const std::uint32_t green = (colour >> green_from_) & GREEN_MAX;
        const std::uint32_t blue = (colour >> blue_from_) & RED_BLUE_MAX;
        return widened(red, RED_BLUE_BITS) << red_to_ | widened(green, GREEN_BITS) << green_to_ |
               widened(blue, RED_BLUE_BITS) << blue_to_;
    }

private:
    static std::uint32_t widened(std::uint32_t channel, int bits)
    {
        return channel << (CHANNEL_BITS - bits) | channel >> (2 * bits - CHANNEL_BITS);
    }

    int red_from_;
    int green_from_;
    int blue_from_;
    int red_to_;
    int green_to_;
    int blue_to_;
};

struct SameColour {
    std::uint16_t operator()(std::uint16_t colour) const { return colour; }
};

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
        enlarge_rows<std::uint32_t>(source, target, scale, rows, DesktopColour{});
    } else {
        enlarge_rows<std::uint16_t>(source, target, scale, rows, SameColour{});
    }
}

void convert_to_desktop(BITMAP* source, Rows rows, unsigned char* target, int pitch)
{
    const DesktopColour colour;
    for (int y = rows.top; y < rows.top + rows.count; ++y) {
        const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(source->line[y]);
        std::uint32_t* to = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * pitch);
        std::transform(from, from + source->w, to, [colour](std::uint16_t pixel) { return colour(pixel); });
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
