#include "names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/uspoof.h>

#include <memory>

namespace {

// U+2800 BRAILLE PATTERN BLANK draws nothing, yet Unicode gives it no
// property that says so (it is a symbol, not white space or ignorable).
constexpr UChar32 BLANK_PATTERN = 0x2800;
constexpr UChar32 BYTE_ORDER_MARK = 0xFEFF;

bool is_mark(UChar32 c)
{
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool is_tag(UChar32 c)
{
    return ublock_getCode(c) == UBLOCK_TAGS;
}

bool is_interlinear_annotation(UChar32 c)
{
    return c >= 0xFFF9 && c <= 0xFFFB;
}

// Code points no name may hold, whatever else it holds.
bool unshowable(UChar32 c)
{
    const int8_t type = u_charType(c);
    const bool broken = type == U_CONTROL_CHAR || type == U_SURROGATE || type == U_UNASSIGNED
                        || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
    return broken || u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT);
}

std::string reordering_problem(UChar32 c)
{
    if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
        return "the name holds a direction control, which would reorder what is around it";
    if (is_tag(c))
        return "the name holds a tag character";
    if (is_interlinear_annotation(c))
        return "the name holds an interlinear annotation character";
    if (c == BYTE_ORDER_MARK)
        return "the name holds a byte-order mark";
    return {};
}

// A space of any width, or a blank that draws as one; a control is no
// blank but a character no name may hold.
bool is_blank(UChar32 c)
{
    return (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) && u_charType(c) != U_CONTROL_CHAR) || c == BLANK_PATTERN;
}

// The name with each run of blanks one space and none at either end, as a
// page shows it; without its default-ignorable code points when asked.
icu::UnicodeString blanks_folded(const icu::UnicodeString& name, bool without_ignorables)
{
    icu::UnicodeString folded;
    bool blank_before = false;
    for (int32_t at = 0; at < name.length(); at = name.moveIndex32(at, 1)) {
        const UChar32 c = name.char32At(at);
        if (without_ignorables && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            continue;
        if (is_blank(c)) {
            blank_before = true;
            continue;
        }
        if (blank_before && !folded.isEmpty())
            folded.append(static_cast<UChar32>(' '));
        blank_before = false;
        folded.append(c);
    }
    return folded;
}

// Whether a code point shows anything by itself.
bool visible(UChar32 c)
{
    return !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)
           && !is_mark(c) && c != BLANK_PATTERN;
}

// What is wrong with the code points of a name in NFC; empty when nothing.
// A mark shows only on a visible base.
std::string code_point_problem(const icu::UnicodeString& name)
{
    bool based = false;
    bool seen = false;
    for (int32_t at = 0; at < name.length(); at = name.moveIndex32(at, 1)) {
        const UChar32 c = name.char32At(at);
        if (unshowable(c))
            return "the name holds a character that cannot be shown";
        const std::string reordering = reordering_problem(c);
        if (!reordering.empty())
            return reordering;
        if (!is_mark(c))
            based = visible(c);
        seen = seen || based;
    }
    return seen ? "" : "the name shows nothing";
}

// Marks are counted in the canonical decomposition (NFD), where each is a
// code point of its own however NFC composed it with its base.
std::string mark_stack_problem(const icu::UnicodeString& decomposed)
{
    int marks = 0;
    for (int32_t at = 0; at < decomposed.length(); at = decomposed.moveIndex32(at, 1)) {
        marks = is_mark(decomposed.char32At(at)) ? marks + 1 : 0;
        if (marks > MAX_MARKS_ON_A_CHARACTER)
            return "the name stacks more than " + std::to_string(MAX_MARKS_ON_A_CHARACTER) + " marks on one character";
    }
    return {};
}

const icu::Normalizer2& nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2& nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

struct SpoofCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// The skeleton of the name as it is seen: without its default-ignorable
// code points, its blanks folded again where those stood between them.
std::string skeleton_of(const icu::UnicodeString& name)
{
    const icu::UnicodeString seen = blanks_folded(name, true);
    UErrorCode status = U_ZERO_ERROR;
    // A checker is cheap to open and is not shared between threads.
    std::unique_ptr<USpoofChecker, SpoofCloser> checker(uspoof_open(&status));
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, seen, skeleton, &status);
    std::string bytes;
    if (U_FAILURE(status))
        return seen.toUTF8String(bytes);
    return skeleton.toUTF8String(bytes);
}

// Whether the bytes are well-formed UTF-8: the shortest forms of scalar
// values only.
bool well_formed(const std::string& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND;
}

// Why a name in NFC cannot be taken; empty when it can.
std::string normal_name_problem(const icu::UnicodeString& normal)
{
    if (normal.countChar32() > NAME_MAX_CHARACTERS)
        return "a name is at most " + std::to_string(NAME_MAX_CHARACTERS) + " characters";
    std::string problem = code_point_problem(normal);
    if (!problem.empty())
        return problem;
    UErrorCode status = U_ZERO_ERROR;
    return mark_stack_problem(nfd().normalize(normal, status));
}

} // namespace

PlayerName player_name(const std::string& sent)
{
    PlayerName name;
    if (sent.empty()) {
        name.problem = "a name is needed";
        return name;
    }
    if (!well_formed(sent)) {
        name.problem = "the name is not UTF-8";
        return name;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normal = blanks_folded(nfc().normalize(icu::UnicodeString::fromUTF8(sent), status), false);
    name.problem = U_FAILURE(status) ? "the name cannot be normalised" : normal_name_problem(normal);
    if (name.problem.empty()) {
        normal.toUTF8String(name.shown);
        name.skeleton = skeleton_of(normal);
    }
    return name;
}
