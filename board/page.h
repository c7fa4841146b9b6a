#ifndef DISCS_BOARD_PAGE_H
#define DISCS_BOARD_PAGE_H

// The board's web page: the ranked runs as a plain HTML table made on the
// server, every name escaped, a video to watch in the page (a disclosure
// element, so no script is needed) and the replay to download.

#include <string>
#include <vector>

#include "database.h"

constexpr int PAGE_RUNS = 100;

std::string html_escaped(const std::string& text);

std::string board_page(const std::vector<Run>& runs);

// The page when the database cannot be reached.
std::string unavailable_page();

#endif
