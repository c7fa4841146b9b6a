#include "yuv_conversion.h"

#include <allegro.h>
#include <cmath>
#include <cstring>

namespace {

constexpr int PIXEL_VALUES = 1 << 16;
constexpr int FRACTION_BITS = 8;
constexpr double ONE = 1 << FRACTION_BITS;
constexpr double FULL_SCALE = 255;
// BT.709's weights of red and blue in the luma, and the limited range's
// black, span and neutral chroma.
constexpr double RED_WEIGHT = 0.2126;
constexpr double BLUE_WEIGHT = 0.0722;
constexpr double GREEN_WEIGHT = 1 - RED_WEIGHT - BLUE_WEIGHT;
constexpr double LUMA_BLACK = 16;
constexpr double LUMA_SPAN = 219;
constexpr double CHROMA_ZERO = 128;
constexpr double CHROMA_SPAN = 224;
// A U and a V sample each stand for a 2x2 block of the picture.
constexpr int CHROMA_BLOCK_SHIFT = 2;
// Y, U and V of a pixel side by side in a word, each in a field wide enough
// for the sum of the 4x4 pixels a chroma sample of a half-size picture
// covers (16 x 240 in fixed point).
constexpr int FIELD_BITS = 21;
constexpr std::uint64_t FIELD_MASK = (std::uint64_t{1} << FIELD_BITS) - 1;
constexpr int U_SHIFT = FIELD_BITS;
constexpr int V_SHIFT = 2 * FIELD_BITS;

std::uint64_t in_fixed_point(double value)
{
    return static_cast<std::uint64_t>(std::lround(value * ONE));
}

int log2_of(int power_of_two)
{
    int bits = 0;
    while ((1 << bits) < power_of_two)
        ++bits;
    return bits;
}

std::uint8_t rounded(std::uint64_t sum, int shift)
{
    return static_cast<std::uint8_t>((sum + (std::uint64_t{1} << (shift - 1))) >> shift);
}

std::uint8_t* row_of(std::uint8_t* plane, int stride, int y)
{
    return plane + static_cast<std::ptrdiff_t>(y) * stride;
}

// The U and V of a packed sum of 2x2 pixels' values, each of them already
// a sum of 2^(2 * extra_bits) of the game's.
void put_chroma(std::uint64_t sum, int extra_bits, std::uint8_t* u, std::uint8_t* v)
{
    int shift = FRACTION_BITS + CHROMA_BLOCK_SHIFT + 2 * extra_bits;
    *u = rounded((sum >> U_SHIFT) & FIELD_MASK, shift);
    *v = rounded((sum >> V_SHIFT) & FIELD_MASK, shift);
}

} // namespace

YuvConversion::YuvConversion(FrameScale scale)
    : scale_(scale), packed_(PIXEL_VALUES), luma_(PIXEL_VALUES), source_column_(static_cast<std::size_t>(scale.width()))
{
    for (int pixel = 0; pixel < PIXEL_VALUES; ++pixel) {
        double r = getr16(pixel) / FULL_SCALE;
        double g = getg16(pixel) / FULL_SCALE;
        double b = getb16(pixel) / FULL_SCALE;
        double luma = RED_WEIGHT * r + GREEN_WEIGHT * g + BLUE_WEIGHT * b;
        std::uint64_t y = in_fixed_point(LUMA_BLACK + LUMA_SPAN * luma);
        std::uint64_t u = in_fixed_point(CHROMA_ZERO + CHROMA_SPAN * (b - luma) / (2 * (1 - BLUE_WEIGHT)));
        std::uint64_t v = in_fixed_point(CHROMA_ZERO + CHROMA_SPAN * (r - luma) / (2 * (1 - RED_WEIGHT)));
        packed_[static_cast<std::size_t>(pixel)] = y | (u << U_SHIFT) | (v << V_SHIFT);
        luma_[static_cast<std::size_t>(pixel)] = rounded(y, FRACTION_BITS);
    }
    for (int x = 0; x < scale.width(); ++x)
        source_column_[static_cast<std::size_t>(x)] = x * scale.down / scale.up;
}

void YuvConversion::convert(const std::uint16_t* const* rows, std::uint8_t* const planes[3],
                            const int strides[3]) const
{
    if (scale_.up == 1 && scale_.down == 1)
        convert_same_size(rows, planes, strides);
    else if (scale_.down == 1)
        convert_enlarged(rows, planes, strides);
    else
        convert_reduced(rows, planes, strides);
}

// The game's size: each pixel looked up once, for its Y and its share of
// the U and V. The tables and sizes are held in locals: the stores of bytes
// could alias the members.
void YuvConversion::convert_same_size(const std::uint16_t* const* rows, std::uint8_t* const planes[3],
                                      const int strides[3]) const
{
    const std::uint8_t* luma = luma_.data();
    const std::uint64_t* packed = packed_.data();
    for (int y = 0; y < SCREEN_HEIGHT; y += 2) {
        const std::uint16_t* top = rows[y];
        const std::uint16_t* bottom = rows[y + 1];
        std::uint8_t* luma_top = row_of(planes[0], strides[0], y);
        std::uint8_t* luma_bottom = luma_top + strides[0];
        std::uint8_t* u = row_of(planes[1], strides[1], y / 2);
        std::uint8_t* v = row_of(planes[2], strides[2], y / 2);
        for (int x = 0; x < SCREEN_WIDTH; x += 2) {
            const std::uint16_t block[] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            luma_top[x] = luma[block[0]];
            luma_top[x + 1] = luma[block[1]];
            luma_bottom[x] = luma[block[2]];
            luma_bottom[x + 1] = luma[block[3]];
            put_chroma(packed[block[0]] + packed[block[1]] + packed[block[2]] + packed[block[3]], 0, &u[x / 2],
                       &v[x / 2]);
        }
    }
}

// Each of the game's pixels looked up once for its block of Y; a row of the
// picture that shows the same row of the game as the one above is copied.
void YuvConversion::convert_enlarged(const std::uint16_t* const* rows, std::uint8_t* const planes[3],
                                     const int strides[3]) const
{
    const int* column = source_column_.data();
    const std::uint8_t* luma = luma_.data();
    const std::uint64_t* packed = packed_.data();
    const int width = scale_.width();
    const int height = scale_.height();
    const int up = scale_.up;
    for (int source_y = 0; source_y < SCREEN_HEIGHT; ++source_y) {
        std::uint8_t* out = row_of(planes[0], strides[0], source_y * up);
        const std::uint16_t* source = rows[source_y];
        for (int x = 0; x < width; ++x)
            out[x] = luma[source[column[x]]];
        for (int k = 1; k < up; ++k)
            std::memcpy(out + k * strides[0], out, static_cast<std::size_t>(width));
    }
    if (up % 2 == 0) {
        enlarge_chroma(rows, planes, strides);
        return;
    }
    for (int y = 0; y < height; y += 2) {
        std::uint8_t* u = row_of(planes[1], strides[1], y / 2);
        std::uint8_t* v = row_of(planes[2], strides[2], y / 2);
        const std::uint16_t* top = rows[y / up];
        const std::uint16_t* bottom = rows[(y + 1) / up];
        for (int x = 0; x < width; x += 2) {
            std::uint64_t sum = packed[top[column[x]]] + packed[top[column[x + 1]]] + packed[bottom[column[x]]] +
                                packed[bottom[column[x + 1]]];
            put_chroma(sum, 0, &u[x / 2], &v[x / 2]);
        }
    }
}

// An even enlargement gives every U and V sample a single pixel of the
// game, which covers up / 2 of them each way: a row of the game's U and V,
// spread as the luma is.
void YuvConversion::enlarge_chroma(const std::uint16_t* const* rows, std::uint8_t* const planes[3],
                                   const int strides[3]) const
{
    const std::uint64_t* packed = packed_.data();
    const int* column = source_column_.data();
    const int side = scale_.up / 2;
    const int chroma_width = scale_.width() / 2;
    std::uint8_t source_u[SCREEN_WIDTH];
    std::uint8_t source_v[SCREEN_WIDTH];
    for (int source_y = 0; source_y < SCREEN_HEIGHT; ++source_y) {
        const std::uint16_t* source = rows[source_y];
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            put_chroma(packed[source[x]] << CHROMA_BLOCK_SHIFT, 0, &source_u[x], &source_v[x]);
        std::uint8_t* u = row_of(planes[1], strides[1], source_y * side);
        std::uint8_t* v = row_of(planes[2], strides[2], source_y * side);
        for (int x = 0; x < chroma_width; ++x) {
            u[x] = source_u[column[2 * x]];
            v[x] = source_v[column[2 * x]];
        }
        for (int k = 1; k < side; ++k) {
            std::memcpy(u + k * strides[1], u, static_cast<std::size_t>(chroma_width));
            std::memcpy(v + k * strides[2], v, static_cast<std::size_t>(chroma_width));
        }
    }
}

// Each pixel of the picture sums the block of the game's pixels it covers.
void YuvConversion::convert_reduced(const std::uint16_t* const* rows, std::uint8_t* const planes[3],
                                    const int strides[3]) const
{
    const std::uint64_t* packed = packed_.data();
    const int width = scale_.width();
    const int height = scale_.height();
    const int down = scale_.down;
    const int extra_bits = log2_of(down);
    const int luma_shift = FRACTION_BITS + 2 * extra_bits;
    auto covered = [&](int x, int y) {
        std::uint64_t sum = 0;
        for (int row = y * down; row < (y + 1) * down; ++row)
            for (int column = x * down; column < (x + 1) * down; ++column)
                sum += packed[rows[row][column]];
        return sum;
    };
    for (int y = 0; y < height; y += 2) {
        std::uint8_t* luma_top = row_of(planes[0], strides[0], y);
        std::uint8_t* luma_bottom = luma_top + strides[0];
        std::uint8_t* u = row_of(planes[1], strides[1], y / 2);
        std::uint8_t* v = row_of(planes[2], strides[2], y / 2);
        for (int x = 0; x < width; x += 2) {
            const std::uint64_t block[] = {covered(x, y), covered(x + 1, y), covered(x, y + 1), covered(x + 1, y + 1)};
            luma_top[x] = rounded(block[0] & FIELD_MASK, luma_shift);
            luma_top[x + 1] = rounded(block[1] & FIELD_MASK, luma_shift);
            luma_bottom[x] = rounded(block[2] & FIELD_MASK, luma_shift);
            luma_bottom[x + 1] = rounded(block[3] & FIELD_MASK, luma_shift);
            put_chroma(block[0] + block[1] + block[2] + block[3], extra_bits, &u[x / 2], &v[x / 2]);
        }
    }
}
