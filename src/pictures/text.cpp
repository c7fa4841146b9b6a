/*
 * Wraps and places text bottom up. wrap_text() cuts a row at the ends line_end() finds,
 * stack_rows() turns the lines into centred positions above a given foot, and rows_bottom() and
 * draw_notice() build on those, so measuring and drawing agree on the number of lines.
 */
#include "pictures/text.h"

#include <algorithm>

#include <allegro.h>

namespace {

constexpr int NOTICE_MARGIN = 3;
constexpr int NOTICE_BAND_COLOUR = 0;

// The longest start of text from start that fits width: up to its last
// space that does, else as many characters as fit (at least one).
std::size_t line_end(const std::string& text, std::size_t start, int width)
{
    // With 8-pixel glyphs and a width of 40, "ab cdef" fits up to "ab cd"; the next character is
    // no space, so the line ends at the space, index 2.
    std::size_t fits = start;
    std::size_t space = std::string::npos;
    while (fits < text.size() && text_width(text.substr(start, fits + 1 - start)) <= width) {
        if (text[fits] == ' ')
            space = fits;
        ++fits;
    }
    if (fits == text.size())
        return fits;
    if (text[fits] == ' ')
        return fits;
    // A space at the very start would give an empty line, so the word after it is split instead.
    if (space != std::string::npos && space > start)
        return space;
    // At least one character is taken even when none fits; otherwise wrap_text() would never
    // advance.
    return std::max(fits, start + 1);
}

} // namespace

int text_width(const std::string& text)
{
    return text_length(font, text.c_str());
}

std::vector<std::string> wrap_text(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The body runs once even for empty text, which is how an empty row becomes a blank line.
    do {
        const std::size_t end = line_end(text, start, width);
        lines.push_back(text.substr(start, end - start));
        // Only the one space at the break is skipped; further spaces begin the next line.
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    } while (start < text.size());
    return lines;
}

std::vector<PlacedLine> stack_rows(const std::vector<std::string>& rows, int bottom)
{
    std::vector<std::string> lines;
    for (const std::string& row : rows)
        for (const std::string& line : wrap_text(row))
            lines.push_back(line);
    std::vector<PlacedLine> placed;
    // Two lines with bottom 100 get tops 80 and 90.
    int top = bottom - TEXT_LINE_HEIGHT * static_cast<int>(lines.size());
    for (const std::string& line : lines) {
        const int width = text_width(line);
        placed.push_back({line, SCREEN_WIDTH / 2 - width / 2, top, width, GLYPH_HEIGHT});
        top += TEXT_LINE_HEIGHT;
    }
    return placed;
}

int rows_bottom(const std::vector<std::string>& rows, int bottom)
{
    const int height = TEXT_LINE_HEIGHT * static_cast<int>(stack_rows(rows, 0).size());
    // The limit at the foot is applied last, so it wins when the rows are too tall for both edges.
    return std::min(std::max(bottom, TEXT_EDGE + height), SCREEN_HEIGHT - TEXT_EDGE);
}

void draw_text_line(BITMAP* target, const char* text, int y)
{
    textout_centre_ex(target, font, text, SCREEN_WIDTH / 2, y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
}

void draw_notice(BITMAP* target, const std::vector<std::string>& message, int bottom)
{
    const std::vector<PlacedLine> lines = stack_rows(message, bottom);
    if (lines.empty())
        return;
    // rectfill includes both corners, hence the 1 taken off the width and the bottom.
    rectfill(target, 0, lines.front().top - NOTICE_MARGIN, SCREEN_WIDTH - 1, bottom - 1 + NOTICE_MARGIN,
             NOTICE_BAND_COLOUR);
    for (const PlacedLine& line : lines)
        draw_text_line(target, line.text.c_str(), line.top);
}
