#ifndef DISCS_TOOLS_YUV_CONVERSION_H
#define DISCS_TOOLS_YUV_CONVERSION_H

#include <cstdint>
#include <vector>

#include "frame_sink.h"

// The game's 16-bit frames as a video's 4:2:0 pictures: BT.709, limited
// range, in the size the render writes. Every 16-bit value has its Y, U and
// V in a table, in fixed point and packed in one word, so that the values of
// several pixels add up at once; a pixel of the picture is the mean of the
// game's pixels it covers (one for an enlargement, a block for a smaller
// picture), and each U and V sample the mean of its 2x2 pixels. Integer
// arithmetic all the way, rounded once at the end, so the picture is what a
// floating-point conversion gives within rounding.

class YuvConversion {
public:
    explicit YuvConversion(FrameScale scale);

    // One frame of the game (SCREEN_WIDTH x SCREEN_HEIGHT, as its bitmap's
    // rows) into the picture's three planes.
    void convert(const std::uint16_t* const* rows, std::uint8_t* const planes[3], const int strides[3]) const;

private:
    FrameScale scale_;
    std::vector<std::uint64_t> packed_;
    // A pixel's rounded Y, for pictures where a pixel is one of the game's.
    std::vector<std::uint8_t> luma_;
    // The first column of the game's frame that each column of the picture
    // covers.
    std::vector<int> source_column_;

    void convert_same_size(const std::uint16_t* const* rows, std::uint8_t* const planes[3], const int strides[3]) const;
    void convert_enlarged(const std::uint16_t* const* rows, std::uint8_t* const planes[3], const int strides[3]) const;
    void enlarge_chroma(const std::uint16_t* const* rows, std::uint8_t* const planes[3], const int strides[3]) const;
    void convert_reduced(const std::uint16_t* const* rows, std::uint8_t* const planes[3], const int strides[3]) const;
};

#endif
