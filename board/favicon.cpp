/*
 * Wraps the embedded PNG in an ICO container with a single entry, writing the header fields byte
 * by byte in the order the format lays down, then the image unchanged.
 */
#include "favicon.h"

#include <cstdint>

#include "favicon_png.h"

namespace {

constexpr int ICON_SIDE = 32;
constexpr std::uint16_t ICON_TYPE = 1;
constexpr std::uint16_t BITS_PER_PIXEL = 32;
// The 6-byte directory and its one 16-byte entry. The image follows directly, so this is also its
// offset, 22; a second entry would move it.
constexpr std::uint32_t HEADER_BYTES = 6 + 16;

void put16(std::string& out, std::uint16_t value)
{
    // Low byte first on any host, as ICO requires: 0x0102 is written as 02 01.
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

std::string board_favicon()
{
    std::string ico;
    // ICONDIR: reserved, type, count; then the one ICONDIRENTRY.
    put16(ico, 0);
    put16(ico, ICON_TYPE);
    put16(ico, 1);
    ico += static_cast<char>(ICON_SIDE);
    ico += static_cast<char>(ICON_SIDE);
    ico += '\0'; // no palette
    ico += '\0';
    put16(ico, 1); // colour planes
    put16(ico, BITS_PER_PIXEL);
    put32(ico, static_cast<std::uint32_t>(sizeof ICON_PNG));
    put32(ico, HEADER_BYTES);
    ico.append(reinterpret_cast<const char*>(ICON_PNG), sizeof ICON_PNG);
    return ico;
}
