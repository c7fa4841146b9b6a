/*
 * Boils the colours of the game's pictures down to one palette and turns rows of 16-bit pixels
 * into its entries. The constructor does the slow work once: it weighs the colours, cuts them into
 * boxes, adds white and finds the nearest entry for each possible pixel value. After that a frame
 * costs table look-ups alone. Pixel values are packed and unpacked by Allegro's current 16-bit
 * layout, so that layout must already be the frames' own when a palette is built.
 */
#include "gif_palette.h"

#include <algorithm>
#include <allegro.h>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

constexpr int PIXEL_VALUES = 1 << 16;
constexpr int CHANNELS = 3;
// White and the unchanged entry stand apart from the median cut.
constexpr int MEDIAN_CUT_COLOURS = GIF_COLOURS - 2;
constexpr Rgb WHITE{255, 255, 255};
// Pixels compared at once, as one word of each row.
constexpr int RUN_PIXELS = sizeof(std::uint64_t) / sizeof(std::uint16_t);

// One distinct 16-bit colour, its channels widened to 0 to 255, with its share summed over the
// pictures.
struct WeightedColour {
    std::array<int, CHANNELS> channel;
    double weight;
};

// A box of the median cut: colours [begin, end), with their summed squared
// distance from their mean (none for a single colour, whatever the rounding)
// and the channel along which they spread most.
struct Box {
    std::size_t begin;
    std::size_t end;
    double error;
    int widest;
};

std::array<int, CHANNELS> channels_of(int pixel16)
{
    return {getr16(pixel16), getg16(pixel16), getb16(pixel16)};
}

// The picture's pixels as the game's 16-bit buffer holds them.
std::vector<int> shown_pixels(const ShownPicture& shown)
{
    BITMAP* picture = shown.picture;
    int depth = bitmap_color_depth(picture);
    // The mask is compared in the picture's own depth, before conversion: in 16 bits a near
    // neighbour could fold onto it, as blue 248 and 255 both become 31, and would be dropped too.
    int mask = bitmap_mask_color(picture);
    std::vector<int> pixels;
    pixels.reserve(static_cast<std::size_t>(picture->w) * picture->h);
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x) {
            int c = getpixel(picture, x, y);
            if (shown.sprite && c == mask)
                continue;
            pixels.push_back(makecol16(getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c)));
        }
    return pixels;
}

// Each picture weighs one in all, so that the small disc sprites get as
// many colours as the background that fills the field.
std::vector<WeightedColour> weighted_colours(const std::vector<ShownPicture>& pictures)
{
    std::vector<double> weight(PIXEL_VALUES, 0.0);
    for (const ShownPicture& shown : pictures) {
        std::vector<int> pixels = shown_pixels(shown);
        // A picture of 800 counted pixels adds 1/800 for each. One with none adds nothing, and the
        // division is never reached.
        for (int pixel : pixels)
            weight[static_cast<std::size_t>(pixel)] += 1.0 / static_cast<double>(pixels.size());
    }
    std::vector<WeightedColour> colours;
    for (int pixel = 0; pixel < PIXEL_VALUES; ++pixel)
        if (weight[static_cast<std::size_t>(pixel)] > 0)
            colours.push_back({channels_of(pixel), weight[static_cast<std::size_t>(pixel)]});
    return colours;
}

// Gets the squared distance from the mean in one pass, as the weighted sum of squares less the
// squared sum over the total weight. Two colours of weight 1 with red 10 and 20 give 500 - 900 / 2
// = 50, which is 25 + 25.
Box measure(const std::vector<WeightedColour>& colours, std::size_t begin, std::size_t end)
{
    double total = 0;
    std::array<double, CHANNELS> sum{};
    std::array<double, CHANNELS> square_sum{};
    for (std::size_t i = begin; i < end; ++i) {
        total += colours[i].weight;
        for (int c = 0; c < CHANNELS; ++c) {
            sum[c] += colours[i].weight * colours[i].channel[c];
            square_sum[c] += colours[i].weight * colours[i].channel[c] * colours[i].channel[c];
        }
    }
    Box box{begin, end, 0.0, 0};
    if (end - begin < 2)
        return box;
    // Below any real error, so the first channel is taken at once; on a tie the earlier channel
    // stays.
    double widest_error = -1;
    for (int c = 0; c < CHANNELS; ++c) {
        double error = square_sum[c] - sum[c] * sum[c] / total;
        box.error += error;
        if (error > widest_error) {
            widest_error = error;
            box.widest = c;
        }
    }
    return box;
}

// Splits the box at the weighted median of its widest channel; both halves
// keep at least one colour.
std::size_t median_of(std::vector<WeightedColour>& colours, const Box& box)
{
    auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Only the box's own range is reordered, so the index ranges of the other boxes still hold the
    // same colours.
    std::sort(first, last, [&](const WeightedColour& a, const WeightedColour& b) {
        return a.channel[box.widest] < b.channel[box.widest];
    });
    double total = 0;
    for (auto it = first; it != last; ++it)
        total += it->weight;
    double below = 0;
    // Starting at begin + 1 and stopping at end - 1 is what leaves a colour on each side. Weights
    // 1, 1, 1, 1 split after the second, where below reaches 2 of 4; weights 1, 1, 6 run to the
    // limit and leave the 6 alone. The box must hold at least two colours.
    std::size_t split = box.begin + 1;
    for (; split < box.end - 1; ++split) {
        below += colours[split - 1].weight;
        if (below >= total / 2)
            break;
    }
    return split;
}

Rgb mean_of(const std::vector<WeightedColour>& colours, const Box& box)
{
    double total = 0;
    std::array<double, CHANNELS> sum{};
    for (std::size_t i = box.begin; i < box.end; ++i) {
        total += colours[i].weight;
        for (int c = 0; c < CHANNELS; ++c)
            sum[c] += colours[i].weight * colours[i].channel[c];
    }
    // Adding a half rounds to the nearest whole value; a mean of channels up to 255 still fits the
    // byte.
    auto channel = [&](int c) { return static_cast<std::uint8_t>(sum[c] / total + 0.5); };
    return {channel(0), channel(1), channel(2)};
}

// Splits the box that strays most from its mean until there are count
// boxes or every box holds one colour; each box gives its weighted mean.
std::vector<Rgb> median_cut(std::vector<WeightedColour> colours, int count)
{
    std::vector<Rgb> palette;
    // With no colours there is no weight to divide by. The constructor then has white alone, and
    // every pixel maps to it.
    if (colours.empty())
        return palette;
    std::vector<Box> boxes{measure(colours, 0, colours.size())};
    while (static_cast<int>(boxes.size()) < count) {
        auto worst = std::max_element(boxes.begin(), boxes.end(),
                                      [](const Box& a, const Box& b) { return a.error < b.error; });
        // A single colour has error 0, so it comes out worst only when no box has a larger error
        // left to split. The palette may thus be shorter than count.
        if (worst->end - worst->begin < 2)
            break;
        // Copied because *worst is overwritten before the second half is measured, and push_back()
        // may move the boxes and leave worst dangling.
        Box whole = *worst;
        std::size_t split = median_of(colours, whole);
        *worst = measure(colours, whole.begin, split);
        boxes.push_back(measure(colours, split, whole.end));
    }
    for (const Box& box : boxes)
        palette.push_back(mean_of(colours, box));
    return palette;
}

// At most 3 * 255 * 255 = 195,075, well within an int.
int squared_distance(const Rgb& entry, const std::array<int, CHANNELS>& channel)
{
    int dr = entry.r - channel[0];
    int dg = entry.g - channel[1];
    int db = entry.b - channel[2];
    return dr * dr + dg * dg + db * db;
}

// The first of equally near entries wins. The caller passes at least one entry and at most 255, so
// the index fits a byte.
std::uint8_t nearest(const std::vector<Rgb>& entries, const std::array<int, CHANNELS>& channel)
{
    std::size_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        int distance = squared_distance(entries[i], channel);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

} // namespace

FramePalette::FramePalette(const std::vector<ShownPicture>& pictures)
    : colours_(median_cut(weighted_colours(pictures), MEDIAN_CUT_COLOURS)), index_of_pixel_(PIXEL_VALUES)
{
    // The order matters: white must be in before the table is filled, and the padding must come
    // after it. The cut gives at most 254 colours, so white's index is at most 254 and no pixel
    // can map to UNCHANGED, 255, or to a black filler entry.
    colours_.push_back(WHITE);
    for (int pixel = 0; pixel < PIXEL_VALUES; ++pixel)
        index_of_pixel_[static_cast<std::size_t>(pixel)] = nearest(colours_, channels_of(pixel));
    colours_.resize(GIF_COLOURS);
}

void FramePalette::changed_entries(const std::uint16_t* before, const std::uint16_t* pixels, int count,
                                   std::uint8_t* entries) const
{
    const std::uint8_t* table = index_of_pixel_.data();
    int x = 0;
    while (x < count) {
        // A word is read only where four whole pixels remain: a row of 10 compares at 0 and 4,
        // then takes pixels 8 and 9 singly.
        if (x + RUN_PIXELS <= count) {
            std::uint64_t was;
            std::uint64_t is;
            // Copied through memcpy() because a row position need not be aligned for a 64-bit
            // read.
            std::memcpy(&was, before + x, sizeof(was));
            std::memcpy(&is, pixels + x, sizeof(is));
            if (was == is) {
                std::memset(entries + x, UNCHANGED, RUN_PIXELS);
                x += RUN_PIXELS;
                continue;
            }
        }
        int end = std::min(count, x + RUN_PIXELS);
        for (; x < end; ++x) {
            std::uint8_t entry = table[pixels[x]];
            // Entries are compared, not pixels: two different pixel values that share an entry
            // look the same in the GIF, so they count as unchanged.
            entries[x] = entry == table[before[x]] ? UNCHANGED : entry;
        }
    }
}
