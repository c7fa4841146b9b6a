/*
 * Draws a sprite half seen through, mixing the pixels directly when both bitmaps are in memory at
 * the game's depth and the target clips, and through the library otherwise. The direct path cuts
 * the sprite to the clipping rectangle first, so its loops need no bounds checks.
 */
#include "pictures/translucent.h"

#include <algorithm>
#include <allegro.h>
#include <cstdint>

#include "platform/pixels.h"

namespace {

static_assert(COLOUR_DEPTH == 16, "the pixels are mixed as 16-bit values");

// The library's mixer at the game's depth: the three channels spread apart
// in one word, with room above each, so that one product mixes them all; the
// opacity counts in 32nds.
constexpr unsigned long SPREAD_CHANNELS = 0x7E0F81F;
constexpr unsigned long LOW_HALF = 0xFFFF;
constexpr int HALF_BITS = 16;
constexpr unsigned long MIX_STEPS = 32;
constexpr int OPACITY_PER_STEP = 8;

unsigned long spread(unsigned long colour)
{
    // The middle channel, bits 5 to 10, moves up to bits 21 to 26, while the outer two stay in
    // place.
    return ((colour & LOW_HALF) | (colour << HALF_BITS)) & SPREAD_CHANNELS;
}

std::uint16_t mixed(unsigned long sprite, unsigned long under, unsigned long steps)
{
    // Where the sprite's channel is the smaller, the unsigned difference wraps; adding the pixel
    // under it back and masking leaves the right value. A low channel of 0 over 31 at 16 steps
    // gives 15.
    const unsigned long result = ((spread(sprite) - spread(under)) * steps / MIX_STEPS + spread(under)) & SPREAD_CHANNELS;
    return static_cast<std::uint16_t>((result & LOW_HALF) | (result >> HALF_BITS));
}

unsigned long mix_steps(int opacity)
{
    // The added 1 lets 255 reach the full 32 steps; 128 gives 16, an even mix.
    return opacity ? (static_cast<unsigned long>(opacity) + 1) / OPACITY_PER_STEP : 0;
}

bool mixed_here(BITMAP* target, BITMAP* sprite)
{
    return is_memory_bitmap(target) && is_memory_bitmap(sprite) && target->clip &&
           bitmap_color_depth(target) == COLOUR_DEPTH && bitmap_color_depth(sprite) == COLOUR_DEPTH;
}

} // namespace

void draw_translucent(BITMAP* target, BITMAP* sprite, int x, int y, int opacity)
{
    if (!mixed_here(target, sprite)) {
        set_trans_blender(FULL_OPACITY, FULL_OPACITY, FULL_OPACITY, opacity);
        draw_trans_sprite(target, sprite, x, y);
        return;
    }
    // For x = -5 and a clip starting at 0, the first 5 sprite columns are skipped and writing
    // starts at target column 0.
    const int first_column = std::max(0, target->cl - x);
    const int columns = std::min(sprite->w, target->cr - x) - first_column;
    const int first_row = std::max(0, target->ct - y);
    const int rows = std::min(sprite->h, target->cb - y) - first_row;
    if (columns <= 0 || rows <= 0)
        return;
    const unsigned long steps = mix_steps(opacity);
    const std::uint16_t mask = static_cast<std::uint16_t>(bitmap_mask_color(sprite));
    for (int row = first_row; row < first_row + rows; ++row) {
        const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(sprite->line[row]) + first_column;
        std::uint16_t* to = reinterpret_cast<std::uint16_t*>(target->line[y + row]) + (x + first_column);
        for (int column = 0; column < columns; ++column)
            if (from[column] != mask)
                to[column] = mixed(from[column], to[column], steps);
    }
}
