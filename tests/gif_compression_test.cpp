// The render's own GIF compression against giflib's, on images made to hit
// what the codes depend on: the code size growing, the table filling and
// clearing, long strings of one entry, blocks ending where the data does.

#include <cstdint>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "gif_compression.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int COLOURS = 256;
constexpr std::uint8_t COMMON = 255;
// The screen descriptor, its palette and the image descriptor before the
// data, the trailer after it.
constexpr std::size_t SCREEN_BYTES = 13;
constexpr std::size_t PALETTE_BYTES = 3 * COLOURS;
constexpr std::size_t IMAGE_DESCRIPTOR_BYTES = 10;
constexpr std::size_t TRAILER_BYTES = 1;

struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> entries;
};

int append(GifFileType* gif, const GifByteType* data, int length)
{
    auto* bytes = static_cast<Bytes*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

// The image's data as giflib writes it, row by row.
Bytes giflib_data(Image image)
{
    Bytes file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, append, &error);
    std::vector<GifColorType> colours(COLOURS);
    ColorMapObject* map = GifMakeMapObject(COLOURS, colours.data());
    EXPECT_EQ(EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr), GIF_OK);
    for (int y = 0; y < image.height; ++y)
        EXPECT_EQ(EGifPutLine(gif, image.entries.data() + static_cast<std::size_t>(y) * image.width, image.width),
                  GIF_OK);
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    std::size_t start = SCREEN_BYTES + PALETTE_BYTES + IMAGE_DESCRIPTOR_BYTES;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                 file.end() - static_cast<std::ptrdiff_t>(TRAILER_BYTES));
}

// The same data from the compressor, the rows handed in as the render
// hands them.
Bytes our_data(GifCompressor& compressor, const Image& image)
{
    Bytes data;
    compressor.start(data);
    for (int y = 0; y < image.height; ++y)
        compressor.add(image.entries.data() + static_cast<std::size_t>(y) * image.width,
                       static_cast<std::size_t>(image.width));
    compressor.finish();
    return data;
}

// An image whose entries are the common one but for a share of them, those
// drawn from the first colours entries.
Image image_of(int width, int height, double others, int colours, std::mt19937& random)
{
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, COMMON)};
    std::bernoulli_distribution other(others);
    std::uniform_int_distribution<int> colour(0, colours - 1);
    for (std::uint8_t& entry : image.entries)
        if (other(random))
            entry = static_cast<std::uint8_t>(colour(random));
    return image;
}

} // namespace

TEST(GifCompression, WritesTheBytesGiflibWrites)
{
    struct Case {
        const char* name;
        int width;
        int height;
        double others;
        int colours;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 1},
        {"one pixel not the common entry", 1, 1, 1, 2},
        {"all the common entry", 640, 480, 0, 1},
        {"every entry at random", 300, 200, 1, COLOURS},
        {"few colours", 257, 63, 1, 3},
        {"sparse changes", 640, 480, 0.02, COLOURS},
        {"half changed", 123, 77, 0.5, 16},
        {"one column", 1, 3000, 0.3, COLOURS},
    };
    std::mt19937 random(30);
    GifCompressor compressor(COMMON);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = image_of(c.width, c.height, c.others, c.colours, random);
        EXPECT_EQ(our_data(compressor, image), giflib_data(image));
    }
    // Sizes at random, whose data ends anywhere in a block.
    std::uniform_int_distribution<int> side(1, 90);
    for (int k = 0; k < 40; ++k) {
        Image image = image_of(side(random), side(random), k / 40.0, COLOURS, random);
        SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
        EXPECT_EQ(our_data(compressor, image), giflib_data(image));
    }
}
