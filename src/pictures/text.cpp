#include "pictures/text.h"

#include <allegro.h>

#include "pictures/screen.h"

namespace {

// As many characters as fit the screen's width less a margin.
constexpr int GLYPH_WIDTH = 8;
constexpr std::size_t NOTICE_COLUMNS = SCREEN_WIDTH / GLYPH_WIDTH - 2;
constexpr int NOTICE_LINE_HEIGHT = 10;
constexpr int NOTICE_MARGIN = 3;
constexpr int NOTICE_BAND_COLOUR = 0;

// The text split at spaces into lines of at most NOTICE_COLUMNS characters
// (a word longer than that, a long path, split where it must be).
std::vector<std::string> wrapped(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (text.size() - start > NOTICE_COLUMNS) {
        std::size_t space = text.rfind(' ', start + NOTICE_COLUMNS);
        std::size_t end = space != std::string::npos && space > start ? space : start + NOTICE_COLUMNS;
        lines.push_back(text.substr(start, end - start));
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

void draw_text_line(BITMAP* target, const char* text, int y)
{
    textout_centre_ex(target, font, text, SCREEN_WIDTH / 2, y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
}

void draw_notice(BITMAP* target, const std::vector<std::string>& message, int bottom)
{
    std::vector<std::string> lines;
    for (const std::string& part : message)
        for (const std::string& line : wrapped(part))
            lines.push_back(line);
    if (lines.empty())
        return;
    int top = bottom - NOTICE_LINE_HEIGHT * static_cast<int>(lines.size());
    rectfill(target, 0, top - NOTICE_MARGIN, SCREEN_WIDTH - 1, bottom - 1 + NOTICE_MARGIN, NOTICE_BAND_COLOUR);
    for (std::size_t i = 0; i < lines.size(); ++i)
        draw_text_line(target, lines[i].c_str(), top + NOTICE_LINE_HEIGHT * static_cast<int>(i));
}
