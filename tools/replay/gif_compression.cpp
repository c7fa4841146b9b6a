#include "gif_compression.h"

#include <algorithm>

namespace {

// The entries are 8 bits wide, as the GIF's one palette of 256 needs.
constexpr int ENTRY_BITS = 8;
constexpr int ENTRIES = 1 << ENTRY_BITS;
constexpr int CLEAR_CODE = ENTRIES;
constexpr int END_CODE = CLEAR_CODE + 1;
constexpr int FIRST_STRING_CODE = END_CODE + 1;
constexpr int FIRST_CODE_BITS = ENTRY_BITS + 1;
constexpr int CODE_BITS = 12;
constexpr std::uint32_t CODE_MASK = (1u << CODE_BITS) - 1;
// giflib clears the table once its next code would be 4,095, one short of
// what 12 bits hold.
constexpr int LAST_CODE = (1 << CODE_BITS) - 1;
constexpr int BYTE_BITS = 8;
// Twice the strings the table holds at most, so that a probe seldom goes
// past a slot or two.
constexpr int SLOT_BITS = 13;
constexpr std::uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
constexpr std::uint32_t EMPTY_SLOT = 0xffffffff;
// Fibonacci hashing: the string times 2^32 over the golden ratio, its top
// bits.
constexpr std::uint32_t GOLDEN = 0x9e3779b1;
constexpr int WORD_BITS = 32;
// No string has code 0: single entries have the codes below the first
// string's.
constexpr std::uint16_t NO_CODE = 0;

} // namespace

GifCompressor::GifCompressor(std::uint8_t common_entry)
    : common_entry_(common_entry), slots_(std::size_t{1} << SLOT_BITS, EMPTY_SLOT)
{
}

void GifCompressor::start(std::vector<unsigned char>& out)
{
    out_ = &out;
    out.push_back(ENTRY_BITS);
    block_length_ = 0;
    bits_ = 0;
    bit_count_ = 0;
    clear_strings();
    current_ = -1;
    put_code(CLEAR_CODE);
}

void GifCompressor::clear_strings()
{
    std::fill(slots_.begin(), slots_.end(), EMPTY_SLOT);
    common_after_.fill(NO_CODE);
    next_code_ = FIRST_STRING_CODE;
    code_bits_ = FIRST_CODE_BITS;
    code_limit_ = 1 << code_bits_;
}

// The slot that holds the string, or the empty one where it would go.
std::uint32_t* GifCompressor::slot_of(std::uint32_t string)
{
    std::uint32_t at = (string * GOLDEN) >> (WORD_BITS - SLOT_BITS);
    while (slots_[at] != EMPTY_SLOT && slots_[at] >> CODE_BITS != string)
        at = (at + 1) & SLOT_MASK;
    return &slots_[at];
}

void GifCompressor::put_block()
{
    out_->push_back(static_cast<unsigned char>(block_length_));
    out_->insert(out_->end(), block_.begin(), block_.begin() + block_length_);
    block_length_ = 0;
}

void GifCompressor::put_byte(unsigned char byte)
{
    if (block_length_ == BLOCK_BYTES)
        put_block();
    block_[static_cast<std::size_t>(block_length_++)] = byte;
}

void GifCompressor::put_code(int code)
{
    bits_ |= static_cast<std::uint64_t>(code) << bit_count_;
    bit_count_ += code_bits_;
    while (bit_count_ >= BYTE_BITS) {
        put_byte(static_cast<unsigned char>(bits_));
        bits_ >>= BYTE_BITS;
        bit_count_ -= BYTE_BITS;
    }
    // After the code, as giflib raises it: a decoder reads the code that
    // first needs the wider size one string later than the encoder adds it.
    if (next_code_ >= code_limit_)
        code_limit_ = 1 << ++code_bits_;
}

// The string prefix + entry, which missed, becomes the next code; when the
// table is full, it is cleared instead.
void GifCompressor::add_string(int prefix, int entry, std::uint32_t* slot)
{
    put_code(prefix);
    if (next_code_ >= LAST_CODE) {
        put_code(CLEAR_CODE);
        clear_strings();
        return;
    }
    if (slot)
        *slot = (static_cast<std::uint32_t>(prefix) << ENTRY_BITS | static_cast<std::uint32_t>(entry)) << CODE_BITS |
                static_cast<std::uint32_t>(next_code_);
    else
        common_after_[static_cast<std::size_t>(prefix)] = static_cast<std::uint16_t>(next_code_);
    ++next_code_;
}

void GifCompressor::add(const std::uint8_t* entries, std::size_t count)
{
    std::size_t i = 0;
    if (current_ < 0 && count > 0)
        current_ = entries[i++];
    int current = current_;
    for (; i < count; ++i) {
        int entry = entries[i];
        if (entry == common_entry_) {
            std::uint16_t code = common_after_[static_cast<std::size_t>(current)];
            if (code != NO_CODE) {
                current = code;
                continue;
            }
            add_string(current, entry, nullptr);
        } else {
            std::uint32_t string =
                static_cast<std::uint32_t>(current) << ENTRY_BITS | static_cast<std::uint32_t>(entry);
            std::uint32_t* slot = slot_of(string);
            if (*slot != EMPTY_SLOT) {
                current = static_cast<int>(*slot & CODE_MASK);
                continue;
            }
            add_string(current, entry, slot);
        }
        current = entry;
    }
    current_ = current;
}

void GifCompressor::finish()
{
    put_code(current_);
    put_code(END_CODE);
    while (bit_count_ > 0) {
        put_byte(static_cast<unsigned char>(bits_));
        bits_ >>= BYTE_BITS;
        bit_count_ -= BYTE_BITS;
    }
    if (block_length_ > 0)
        put_block();
    out_->push_back(0);
    out_ = nullptr;
}
