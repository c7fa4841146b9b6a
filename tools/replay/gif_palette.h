#ifndef DISCS_TOOLS_GIF_PALETTE_H
#define DISCS_TOOLS_GIF_PALETTE_H

#include <cstdint>
#include <vector>

struct BITMAP;

// The one palette of a rendered replay, made from the pictures the game
// shows, and the way from a pixel of the game's 16-bit buffer to its entry.

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// A picture whose colours reach the screen. A sprite's mask colour never
// does, so it takes no part in the palette.
struct ShownPicture {
    BITMAP* picture = nullptr;
    bool sprite = false;
};

constexpr int GIF_COLOURS = 256;

class FramePalette {
public:
    // The entry no pixel maps to, kept for the parts of a frame that stay
    // as the frame before showed them.
    static constexpr std::uint8_t UNCHANGED = GIF_COLOURS - 1;

    // Median cut over the pictures' 16-bit colours, each picture weighing
    // the same whatever its size; white, the score text's colour, is kept
    // exactly.
    explicit FramePalette(const std::vector<ShownPicture>& pictures);

    // GIF_COLOURS entries.
    const std::vector<Rgb>& colours() const { return colours_; }

    // The nearest entry to a pixel value of a 16-bit bitmap.
    std::uint8_t index_of(int pixel16) const { return index_of_pixel_[static_cast<std::uint16_t>(pixel16)]; }
    // The nearest entries of count pixels in a row, as index_of() gives
    // them: the table held in a local, which a store of an entry could
    // otherwise be taken to move, so that it is not fetched again a pixel.
    void index_row(const std::uint16_t* pixels, int count, std::uint8_t* entries) const
    {
        const std::uint8_t* table = index_of_pixel_.data();
        for (int x = 0; x < count; ++x)
            entries[x] = table[pixels[x]];
    }

    // What a frame's image stores for count pixels in a row, where the frame
    // before had the pixels before: the nearest entry of each pixel whose
    // entry differs from the one shown before, UNCHANGED where it does not.
    // Most pixels stay as they were, and a run of them costs no look-up.
    void changed_entries(const std::uint16_t* before, const std::uint16_t* pixels, int count,
                         std::uint8_t* entries) const;

private:
    std::vector<Rgb> colours_;
    std::vector<std::uint8_t> index_of_pixel_;
};

#endif
