#include "pictures/drawing.h"

#include <algorithm>
#include <allegro.h>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/pixels.h"

namespace {

static_assert(COLOUR_DEPTH == 16, "the pixels are mixed as 16-bit values");

// The library's mixer at the game's depth: the three channels spread apart
// in one word, with room above each, so that one product mixes them all; the
// opacity counts in 32nds. The library works in longs; in 32 bits the spread
// channels and their product by at most 32 still fit, and the bits the mask
// keeps come out the same, so that the compiler can mix several pixels at
// once.
constexpr std::uint32_t SPREAD_CHANNELS = 0x7E0F81F;
constexpr std::uint32_t LOW_HALF = 0xFFFF;
constexpr int HALF_BITS = 16;
constexpr std::uint32_t MIX_STEPS = 32;
constexpr int OPACITY_PER_STEP = 8;

std::uint32_t spread(std::uint32_t colour)
{
    return (colour | (colour << HALF_BITS)) & SPREAD_CHANNELS;
}

std::uint16_t mixed(std::uint16_t sprite, std::uint16_t under, std::uint32_t steps)
{
    const std::uint32_t result = ((spread(sprite) - spread(under)) * steps / MIX_STEPS + spread(under)) & SPREAD_CHANNELS;
    return static_cast<std::uint16_t>((result & LOW_HALF) | (result >> HALF_BITS));
}

std::uint32_t mix_steps(int opacity)
{
    return opacity ? (static_cast<std::uint32_t>(opacity) + 1) / OPACITY_PER_STEP : 0;
}

bool drawn_here(BITMAP* picture)
{
    return is_memory_bitmap(picture) && picture->clip && bitmap_color_depth(picture) == COLOUR_DEPTH;
}

} // namespace

void draw_translucent(BITMAP* target, BITMAP* sprite, int x, int y, int opacity)
{
    if (!drawn_here(target) || !drawn_here(sprite)) {
        set_trans_blender(FULL_OPACITY, FULL_OPACITY, FULL_OPACITY, opacity);
        draw_trans_sprite(target, sprite, x, y);
        return;
    }
    const int first_column = std::max(0, target->cl - x);
    const int columns = std::min(sprite->w, target->cr - x) - first_column;
    const int first_row = std::max(0, target->ct - y);
    const int rows = std::min(sprite->h, target->cb - y) - first_row;
    if (columns <= 0 || rows <= 0)
        return;
    const std::uint32_t steps = mix_steps(opacity);
    const std::uint16_t mask = static_cast<std::uint16_t>(bitmap_mask_color(sprite));
    for (int row = first_row; row < first_row + rows; ++row) {
        const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(sprite->line[row]) + first_column;
        std::uint16_t* to = reinterpret_cast<std::uint16_t*>(target->line[y + row]) + (x + first_column);
        for (int column = 0; column < columns; ++column) {
            const std::uint16_t under = to[column];
            to[column] = from[column] == mask ? under : mixed(from[column], under, steps);
        }
    }
}

void clear_picture(BITMAP* picture)
{
    if (!drawn_here(picture)) {
        clear_bitmap(picture);
        return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(std::max(0, picture->cr - picture->cl)) * sizeof(std::uint16_t);
    for (int row = picture->ct; row < picture->cb; ++row)
        std::memset(reinterpret_cast<std::uint16_t*>(picture->line[row]) + picture->cl, 0, row_bytes);
}
