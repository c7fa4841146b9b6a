/*
 * Turns raw header values and content into the pieces an HTTP answer is built from, with no state
 * kept between calls. Header lists pass through one splitter that trims blanks and drops empty
 * items, and each reader then judges the items. Unreadable input gives a mild result instead of an
 * error: an unknown Range means the whole content, a bad date means no date, and failed
 * compression gives an empty string. The functions taking string views return or compare views
 * into the caller's text, so that text must outlive them.
 */
#include "http_conventions.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Splits at commas, so "a, ,b" gives "a" and "b". The items are views into the list, valid only as
// long as its text is.
std::vector<std::string_view> list_items(std::string_view list)
{
    std::vector<std::string_view> items;
    while (!list.empty()) {
        auto comma = list.find(',');
        std::string_view item = without_blanks(list.substr(0, comma));
        if (!item.empty())
            items.push_back(item);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return items;
}

bool parse_digits(std::string_view text, std::uint64_t& value)
{
    // Eighteen digits stay below 2^63, so the multiplication below cannot overflow. Longer numbers
    // count as unreadable.
    constexpr std::size_t MOST_DIGITS = 18;
    if (text.empty() || text.size() > MOST_DIGITS)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

} // namespace

std::string_view without_blanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string http_date(long long seconds)
{
    std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[40];
    // The result takes 29 characters and a terminator, within the 40. The names of days and months
    // follow the process's locale, so they are English only while the default "C" locale is in
    // force.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

std::optional<long long> parse_http_date(const std::string& text)
{
    // Each form starts from a cleared tm, because a failed strptime may have filled in some
    // fields. The whole text must be used up: a valid date with anything after it is refused.
    for (const char* form : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        std::tm utc{};
        const char* end = strptime(text.c_str(), form, &utc);
        if (end && *end == '\0')
            return static_cast<long long>(timegm(&utc));
    }
    return std::nullopt;
}

std::string entity_tag_of(std::string_view bytes)
{
    // FNV-1a: the same tag from every board process and every restart.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    char tag[24];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return tag;
}

// Both numbers are in hexadecimal: size 4096 and time 255 give "1000-ff" in quotes. Two full
// 64-bit values, the dash, the quotes and the terminator need 36 bytes of the 48.
std::string entity_tag_of_file(long long size, long long modified_ns)
{
    char tag[48];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified_ns));
    return tag;
}

bool none_match_hits(const std::string& if_none_match, const std::string& tag)
{
    // Drops the weakness mark from both sides, so W/"a" and "a" count as the same tag.
    auto opaque = [](std::string_view t) { return t.substr(0, 2) == "W/" ? t.substr(2) : t; };
    for (std::string_view item : list_items(if_none_match))
        if (item == "*" || opaque(item) == opaque(tag))
            return true;
    return false;
}

RangeAsk parse_range(const std::string& range, std::uint64_t size, ByteRange& part)
{
    std::string_view value = without_blanks(range);
    constexpr std::string_view UNIT = "bytes=";
    if (value.size() < UNIT.size() || !same_ignoring_case(value.substr(0, UNIT.size()), UNIT))
        return RangeAsk::WHOLE;
    auto items = list_items(value.substr(UNIT.size()));
    // An empty list and a list of several ranges both end here.
    if (items.size() != 1)
        return RangeAsk::WHOLE;
    std::string_view item = items[0];
    auto dash = item.find('-');
    if (dash == std::string_view::npos)
        return RangeAsk::WHOLE;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool has_first = parse_digits(item.substr(0, dash), first);
    bool has_last = parse_digits(item.substr(dash + 1), last);
    if (!has_first) {
        // "-N": the last N bytes.
        if (!has_last || dash != 0)
            return RangeAsk::WHOLE;
        if (last == 0 || size == 0)
            return RangeAsk::UNSATISFIABLE;
        // With size 1000, "-200" gives first 800 and length 200. "-2000" is cut to 1000, so first
        // is 0 and the subtraction cannot wrap.
        part.length = std::min(last, size);
        part.first = size - part.length;
        return RangeAsk::PART;
    }
    // "5-" is open-ended and goes on, but "5-x" has an end that cannot be read.
    if (dash + 1 < item.size() && !has_last)
        return RangeAsk::WHOLE;
    if (has_last && last < first)
        return RangeAsk::WHOLE;
    // This also catches size 0, which would make size - 1 wrap below.
    if (first >= size)
        return RangeAsk::UNSATISFIABLE;
    part.first = first;
    // With size 1000, "900-5000" ends at 999 and has length 100, and "500-" has length 500.
    part.length = (has_last ? std::min(last, size - 1) : size - 1) - first + 1;
    return RangeAsk::PART;
}

bool accepts_gzip(const std::string& accept_encoding)
{
    for (std::string_view item : list_items(accept_encoding)) {
        auto semicolon = item.find(';');
        std::string_view coding = without_blanks(item.substr(0, semicolon));
        // The first item naming gzip, its old alias or the wildcard decides; items after it are
        // not looked at.
        if (!same_ignoring_case(coding, "gzip") && !same_ignoring_case(coding, "x-gzip") && coding != "*")
            continue;
        if (semicolon == std::string_view::npos)
            return true;
        std::string_view weight = without_blanks(item.substr(semicolon + 1));
        // q=0, q=0.0, q=0.000: not acceptable.
        bool refused = weight.size() >= 3 && (weight[0] | 0x20) == 'q' && weight[1] == '=' && weight[2] == '0'
                       && weight.find_first_not_of("0.", 2) == std::string_view::npos;
        return !refused;
    }
    return false;
}

bool compressible(const std::string& type)
{
    // Only the beginning is compared, so parameters such as "; charset=utf-8" do not matter.
    return type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0
           || type.rfind("image/svg+xml", 0) == 0;
}

std::string gzipped(const std::string& bytes)
{
    // To zlib, 15 is the largest window (32 KiB) and the added 16 asks for a gzip header and
    // trailer in place of zlib's own.
    constexpr int GZIP_WINDOW = 15 + 16;
    constexpr int MEMORY_LEVEL = 8;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the most the output can take, so one deflate call with Z_FINISH can
    // complete and no loop is needed.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string();
}

// The texts are literals, so the pointer stays valid. A status a handler newly uses needs a case
// here, or its answer says "Unknown".
const char* reason_phrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}
