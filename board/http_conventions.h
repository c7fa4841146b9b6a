#ifndef DISCS_BOARD_HTTP_CONVENTIONS_H
#define DISCS_BOARD_HTTP_CONVENTIONS_H

// The pieces of HTTP the front applies to every answer, each on its own so
// that it can be read against its RFC: dates (RFC 9110 5.6.7), entity tags
// and the conditions on them (13.1), byte ranges (14), content codings
// (8.4, 12.5.3) and the reason phrases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A field's value without the blanks (spaces, tabs) around it.
std::string_view without_blanks(std::string_view text);
// Names and tokens compared as HTTP does, without regard to ASCII case.
bool same_ignoring_case(std::string_view a, std::string_view b);

// A moment in seconds since 1970 as an IMF-fixdate: "Sun, 06 Nov 1994
// 08:49:37 GMT".
std::string http_date(long long seconds);
// An HTTP date (IMF-fixdate, the obsolete RFC 850 and asctime forms) in
// seconds since 1970; nullopt when it is none.
std::optional<long long> parse_http_date(const std::string& text);

// A strong entity tag for bytes that never change under their address.
std::string entity_tag_of(std::string_view bytes);
// A strong entity tag for a file, from its size and when it was written.
std::string entity_tag_of_file(long long size, long long modified_ns);
// Whether an If-None-Match value ("*" or a list of tags, weak or strong)
// matches the tag (the weak comparison, as RFC 9110 13.1.2 asks).
bool none_match_hits(const std::string& if_none_match, const std::string& tag);

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};
enum class RangeAsk { WHOLE, PART, UNSATISFIABLE };
// A Range value for content of `size` bytes: one range of bytes as a
// part; anything this server does not serve in parts (several ranges,
// another unit, a value it cannot read) as the whole, which RFC 9110 14.2
// allows.
RangeAsk parse_range(const std::string& range, std::uint64_t size, ByteRange& part);

// Whether an Accept-Encoding value takes gzip.
bool accepts_gzip(const std::string& accept_encoding);
// Whether answers of this media type are worth compressing.
bool compressible(const std::string& type);
// The bytes gzipped; empty when zlib fails.
std::string gzipped(const std::string& bytes);

const char* reason_phrase(int status);

#endif
