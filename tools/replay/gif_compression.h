#ifndef DISCS_TOOLS_GIF_COMPRESSION_H
#define DISCS_TOOLS_GIF_COMPRESSION_H

#include <array>
#include <cstdint>
#include <vector>

// The compressed data of one GIF image of 8-bit entries, from its minimum
// code size to the empty block that ends it, byte for byte as giflib 5
// writes it: the same codes (a new string for every code that misses, a
// clear code once the next code would be 4,095, the code size raised after
// the first code that needed it), packed from the lowest bit, in blocks of
// 255 bytes. giflib looks each string up in a hash table through a function
// call a pixel, which took half a whole-game GIF's processor time; here a
// small table (it stays in the nearest cache, where one indexed by every
// prefix and entry would not) is probed inline, and the strings that end in
// the entry most pixels hold, given at the start, have a table of their own
// indexed by their prefix.
//
// One compressor makes one image at a time; each thread keeps its own.
class GifCompressor {
public:
    explicit GifCompressor(std::uint8_t common_entry);

    // Starts an image, its data appended to out.
    void start(std::vector<unsigned char>& out);
    // The image's next entries, in the order they are shown.
    void add(const std::uint8_t* entries, std::size_t count);
    // Ends the image, once every entry is in.
    void finish();

private:
    static constexpr int MAX_CODES = 1 << 12;
    static constexpr int BLOCK_BYTES = 255;

    std::uint8_t common_entry_;
    // Each string with its code, as string << 12 | code.
    std::vector<std::uint32_t> slots_;
    // The code of each prefix followed by the common entry; 0 for none.
    std::array<std::uint16_t, MAX_CODES> common_after_{};
    std::vector<unsigned char>* out_ = nullptr;
    std::array<unsigned char, BLOCK_BYTES> block_{};
    int block_length_ = 0;
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
    int code_bits_ = 0;
    int next_code_ = 0;
    int code_limit_ = 0;
    int current_ = -1;

    std::uint32_t* slot_of(std::uint32_t string);
    void add_string(int prefix, int entry, std::uint32_t* slot);
    void put_code(int code);
    void put_byte(unsigned char byte);
    void put_block();
    void clear_strings();
};

#endif
