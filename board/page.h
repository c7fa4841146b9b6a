#ifndef DISCS_BOARD_PAGE_H
#define DISCS_BOARD_PAGE_H

// The board's web pages: the ranked runs as a plain HTML table made on the
// server, a hundred a page, every name escaped, a video to watch in the page
// (a disclosure element, so no script is needed) and the replay to
// download; how to send a run; and a page of each run's own. They fit a
// phone's width without scrolling sideways.

#include <string>
#include <vector>

#include "database.h"

constexpr int PAGE_RUNS = 100;

std::string html_escaped(const std::string& text);

// The page of the ranked runs from the given page on (1 the top
// PAGE_RUNS): runs holds the page's runs and, when there are more, one past
// them, so that the page links to the next. host is the board's address as
// the browser asked for it, for the commands the page shows.
std::string board_page(const std::vector<Run>& runs, int page, const std::string& host);

// A run's own page, /runs/ID: its video, its replay, the command to race it.
std::string run_page(const Run& run, const std::string& host);

// The page when the database cannot be reached.
std::string unavailable_page();

// The page when the database refused the board's own statement.
std::string failed_page();

#endif
