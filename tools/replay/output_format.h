#ifndef DISCS_TOOLS_OUTPUT_FORMAT_H
#define DISCS_TOOLS_OUTPUT_FORMAT_H

#include <cstddef>
#include <string>
#include <vector>

// The files discs-replay render writes, told apart by their names'
// extensions, and recognised by their first bytes when one is to be
// replaced.

enum class OutputFormat { GIF, MP4, WEBM };

// The format the name's extension (.gif, .mp4, .webm, in any case) calls
// for; false for any other name.
bool format_of_name(const std::string& path, OutputFormat& format);

// What holds_format() needs of a file.
constexpr std::size_t FORMAT_SIGNATURE_BYTES = 8;

// Whether a file that begins with these bytes is one of the format.
bool holds_format(const std::vector<unsigned char>& first_bytes, OutputFormat format);

// The format's name for a person.
const char* format_name(OutputFormat format);

#endif
