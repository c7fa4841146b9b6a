/*
 * Draws the icon, a pointer over a shaded disc, and writes it as PNG files and as C source for the
 * game. icon_colour_at describes the shapes as fractions of the side, so draw_icon can render each
 * size afresh instead of scaling one picture. Its pixels carry a colour and a separate alpha,
 * which the PNG and window-icon writers keep in full while the XPM writer reduces it to opaque or
 * transparent. make_icons creates the folders that the later writers rely on.
 */
#include "icon.h"

#include "disc_look.h"
#include "sprites.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 48;
constexpr int kSubsamples = 4;
// Where the shapes sit, as fractions of the icon's side: the pointer's tip
// near the top-left corner, the disc in the lower right, apart from it.
constexpr float kPointerLeft = 0.07f;
constexpr float kPointerTop = 0.05f;
constexpr float kPointerScale = 0.028f; // icon sides per pointer pixel
constexpr float kDiscCentre = 0.68f;
constexpr float kDiscRadius = 0.30f;
// XPM cannot blend: a pixel is the colour or transparent.
constexpr float kXpmOpaque = 0.5f;
constexpr const char* kXpmCodeLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
constexpr int kXpmCodeBase = 64;
constexpr const char* kXpmTransparentCode = "  ";

struct Rgba {
    Color colour;
    float alpha;
};

// What one point of the icon shows: the pointer over the disc over nothing.
bool icon_colour_at(float x, float y, float side, Color& out)
{
    // Maps the icon point back into the pointer's own pixel grid. At side 48 one pointer pixel
    // spans about 1.34 icon pixels. The pointer is tried first, so it wins wherever it overlaps
    // the disc.
    if (pointer_colour_at((x / side - kPointerLeft) / kPointerScale, (y / side - kPointerTop) / kPointerScale, out))
        return true;
    const float dx = x - kDiscCentre * side;
    const float dy = y - kDiscCentre * side;
    const float radius = kDiscRadius * side;
    if (std::hypot(dx, dy) > radius)
        return false;
    out = disc_sprite_colour(chaser_look(), dx, dy, radius, 0.0f);
    return true;
}

std::vector<Rgba> draw_icon(int size)
{
    std::vector<Rgba> pixels(static_cast<size_t>(size) * size);
    const float side = static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Color sum{0.0f, 0.0f, 0.0f};
            int covered = 0;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    Color c{};
                    // Samples sit at the middle of a 4 by 4 grid within the pixel, at offsets
                    // 0.125, 0.375, 0.625 and 0.875.
                    if (!icon_colour_at(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSubsamples,
                                        static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSubsamples, side, c))
                        continue;
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    ++covered;
                }
            }
            Rgba& pixel = pixels[static_cast<size_t>(y) * size + x];
            // Alpha is the share of samples that hit a shape: 4 of 16 gives 0.25.
            pixel.alpha = static_cast<float>(covered) / (kSubsamples * kSubsamples);
            // The average covers only the samples that hit, so empty ones do not darken the edges;
            // alpha alone carries the transparency. With no hits the division is skipped and the
            // pixel stays black at alpha 0.
            pixel.colour = covered ? scale(sum, 1.0f / static_cast<float>(covered)) : sum;
        }
    }
    return pixels;
}

void save_png(const std::vector<Rgba>& pixels, int size, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The order red, green, blue, alpha has to match PNG_FORMAT_RGBA below.
    for (const Rgba& p : pixels)
        for (float channel : {p.colour.r, p.colour.g, p.colour.b, p.alpha})
            bytes.push_back(static_cast<uint8_t>(to_byte(channel)));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    // The first 0 keeps the samples as 8-bit data, and the second, the row stride, means that rows
    // are packed without padding.
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + image.message);
}

// Writes the index as two base-64 digits, high one first: 70 is 1 * 64 + 6 and becomes "bg". The
// index must stay below 4096. None of the letters is a space, so no code can equal the transparent
// one.
std::string xpm_code(size_t index)
{
    return {kXpmCodeLetters[index / kXpmCodeBase], kXpmCodeLetters[index % kXpmCodeBase]};
}

std::string hex_colour(Color c)
{
    // Holds '#', six digits and the terminator. to_byte keeps each channel within two hex digits.
    char text[8];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", to_byte(c.r), to_byte(c.g), to_byte(c.b));
    return text;
}

// XPM is C source as well as a picture: the game includes it to hand the
// window its icon. Colours get codes in the order they first appear.
void save_xpm(const std::vector<Rgba>& pixels, int size, const std::string& path)
{
    std::map<std::string, std::string> codes;
    std::vector<std::string> palette;
    std::vector<std::string> rows(static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& p = pixels[static_cast<size_t>(y) * size + x];
            // Pixels at exactly half coverage count as opaque and lose their partial alpha.
            if (p.alpha < kXpmOpaque) {
                rows[y] += kXpmTransparentCode;
                continue;
            }
            const std::string colour = hex_colour(p.colour);
            // The size is read before the insertion, so the first colour gets index 0. For a
            // colour already present emplace changes nothing and returns the old entry, so the
            // fresh code is discarded and the earlier one is used.
            auto [code, added] = codes.emplace(colour, xpm_code(codes.size()));
            if (added)
                palette.push_back("\"" + code->second + " c " + colour + "\",\n");
            rows[y] += code->second;
        }
    }
    if (codes.size() > static_cast<size_t>(kXpmCodeBase) * kXpmCodeBase)
        throw std::runtime_error("too many colours for " + path);
    std::ofstream out(path);
    out << "/* XPM */\nstatic const char* discs_icon_xpm[] = {\n";
    // The header gives width, height, number of colours and characters per pixel. The extra colour
    // is the transparent entry written next, and the 2 must match the length of the codes.
    out << "\"" << size << " " << size << " " << palette.size() + 1 << " 2\",\n";
    out << "\"" << kXpmTransparentCode << " c None\",\n";
    for (const std::string& line : palette)
        out << line;
    for (const std::string& row : rows)
        out << "\"" << row << "\",\n";
    out << "};\n";
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

uint32_t argb(const Rgba& p)
{
    // The casts come before the shifts because an alpha of 255 shifted by 24 would not fit a
    // signed int.
    return static_cast<uint32_t>(to_byte(p.alpha)) << 24 | static_cast<uint32_t>(to_byte(p.colour.r)) << 16 |
           static_cast<uint32_t>(to_byte(p.colour.g)) << 8 | static_cast<uint32_t>(to_byte(p.colour.b));
}

// Every size as _NET_WM_ICON holds it, C source for the game: each icon's
// width and height, then its pixels row by row as 0xAARRGGBB, in longs
// because Xlib hands 32-bit properties over as longs.
void save_window_icons(const std::string& path)
{
    std::ofstream out(path);
    out << "/* The game's icon at every size, as the window's _NET_WM_ICON. */\n";
    out << "static const long discs_window_icons[] = {\n";
    for (int size : kIconSizes) {
        out << size << ", " << size << ",\n";
        int column = 0;
        for (const Rgba& p : draw_icon(size)) {
            char value[16];
            std::snprintf(value, sizeof(value), "0x%08X,", static_cast<unsigned>(argb(p)));
            // Breaks the line after every eighth value. This affects only the layout of the
            // source, not the array.
            out << value << (++column % 8 ? " " : "\n");
        }
    }
    out << "};\n";
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

void make_icons(const std::string& out)
{
    for (int size : kIconSizes) {
        const std::string folder = out + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        // Creates missing parents as well, and existing folders are no error. This also brings
        // out/icons into being, which the two files written after the loop need.
        std::filesystem::create_directories(folder);
        save_png(draw_icon(size), size, folder + "/discs.png");
    }
    save_xpm(draw_icon(kWindowIconSize), kWindowIconSize, out + "/icons/discs.xpm");
    save_window_icons(out + "/icons/discs_window_icons.h");
}
