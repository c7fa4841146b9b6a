#ifndef DISCS_TESTS_DECODED_VIDEO_H
#define DISCS_TESTS_DECODED_VIDEO_H

// A rendered video read back by an independent decoder, the ffmpeg program,
// frame by frame as 8-bit RGB (converted with the colour matrix the file is
// tagged with), and its frames' distance from the game's own 16-bit
// buffer: the peak signal-to-noise ratio over all three channels.

#include <allegro.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

class DecodedVideo {
public:
    static constexpr int RGB_BYTES = 3;
    // The colours between the samples of the video's half-size chroma
    // interpolated, as a display does, not repeated.
    static constexpr const char* UPSAMPLING = "bicubic+accurate_rnd+full_chroma_int";

    DecodedVideo(const std::string& path, int width, int height)
        : frame_bytes_(static_cast<std::size_t>(width) * height * RGB_BYTES),
          pipe_(popen(("ffmpeg -v error -i '" + path + "' -vf scale=flags=" + UPSAMPLING +
                       " -f rawvideo -pix_fmt rgb24 -")
                          .c_str(),
                      "r"))
    {
    }
    ~DecodedVideo()
    {
        if (pipe_)
            pclose(pipe_);
    }
    DecodedVideo(const DecodedVideo&) = delete;
    DecodedVideo& operator=(const DecodedVideo&) = delete;

    // The next frame; false after the last.
    bool next(std::vector<unsigned char>& frame)
    {
        frame.resize(frame_bytes_);
        return pipe_ && std::fread(frame.data(), 1, frame_bytes_, pipe_) == frame_bytes_;
    }

private:
    std::size_t frame_bytes_;
    FILE* pipe_;
};

// What a frame identical to the game's counts as, instead of infinity.
constexpr double IDENTICAL_PSNR = 100;

// The PSNR in dB of a decoded frame of the game's size against the game's
// 16-bit pixels, row after row.
template <typename Pixel>
double psnr_against(const std::vector<unsigned char>& decoded, Pixel game_pixel, int width, int height)
{
    double squared = 0;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, at += DecodedVideo::RGB_BYTES) {
            int pixel = game_pixel(x, y);
            const int channel[] = {getr16(pixel), getg16(pixel), getb16(pixel)};
            for (int c = 0; c < DecodedVideo::RGB_BYTES; ++c) {
                double d = decoded[at + static_cast<std::size_t>(c)] - channel[c];
                squared += d * d;
            }
        }
    constexpr double PEAK = 255;
    double mean = squared / (static_cast<double>(width) * height * DecodedVideo::RGB_BYTES);
    return mean == 0 ? IDENTICAL_PSNR : 10 * std::log10(PEAK * PEAK / mean);
}

#endif
