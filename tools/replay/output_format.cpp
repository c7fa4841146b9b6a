/*
 * Keeps each output format's extension, name and signatures in one table, which the lookups here
 * share. A path is matched to a format by its ending, and a file's first bytes are checked against
 * the signatures of one given format.
 */
#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

struct FormatFacts {
    OutputFormat format;
    const char* extension;
    const char* name;
    // The signature and where in the file it begins; a GIF has two.
    std::vector<const char*> signatures;
    std::size_t signature_offset;
};

const std::vector<FormatFacts>& formats()
{
    static const std::vector<FormatFacts> facts{
        {OutputFormat::GIF, ".gif", "GIF", {"GIF87a", "GIF89a"}, 0},
        // The ISO media file's first box, after its 4-byte size.
        {OutputFormat::MP4, ".mp4", "MP4", {"ftyp"}, 4},
        // The EBML header every Matroska and WebM file starts with.
        {OutputFormat::WEBM, ".webm", "WebM", {"\x1a\x45\xdf\xa3"}, 0},
    };
    return facts;
}

const FormatFacts& facts_of(OutputFormat format)
{
    // Every OutputFormat needs a row in formats(): the search result is dereferenced without a
    // test for the end.
    return *std::find_if(formats().begin(), formats().end(),
                         [&](const FormatFacts& facts) { return facts.format == format; });
}

bool ends_with_ignoring_case(const std::string& text, const std::string& end)
{
    // Strictly longer, so a bare ".gif" does not match; the size test also keeps the backward
    // comparison inside text.
    return text.size() > end.size() &&
           std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
               // A plain char may be negative, which tolower() does not accept.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

bool format_of_name(const std::string& path, OutputFormat& format)
{
    for (const FormatFacts& facts : formats())
        if (ends_with_ignoring_case(path, facts.extension)) {
            format = facts.format;
            return true;
        }
    return false;
}

bool holds_format(const std::vector<unsigned char>& first_bytes, OutputFormat format)
{
    const FormatFacts& facts = facts_of(format);
    for (const char* signature : facts.signatures) {
        std::size_t length = std::strlen(signature);
        // An MP4 needs 4 + 4 = 8 bytes, all that FORMAT_SIGNATURE_BYTES provides; a longer
        // signature must raise that constant too.
        if (first_bytes.size() >= facts.signature_offset + length &&
            std::memcmp(first_bytes.data() + facts.signature_offset, signature, length) == 0)
            return true;
    }
    return false;
}

const char* format_name(OutputFormat format)
{
    return facts_of(format).name;
}
