/*
 * Builds the board's HTML pages as strings: the ranked table, one run's own page and two short
 * pages for when the database fails. Each starts with HEAD, which leaves the body open, and ends
 * with FOOT, which closes it. Player names and the host go through html_escaped before they are
 * joined to the markup, while ids, ranks and scores are put in as plain numbers. Nothing is kept
 * between calls.
 */
#include "page.h"

#include <algorithm>

#include "rules/board_protocol.h"
#include "runs.h"

namespace {

// The style rules go by the class names that row_of and run_page write, so the two change
// together. On a narrow screen the table's head is hidden, which is why the rank then gets a # in
// front.
constexpr const char* HEAD = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Discs: the board</title>
<style>
body { font-family: sans-serif; margin: 2em auto; max-width: 60em; padding: 0 1em; color: #222; }
code, pre { white-space: pre-wrap; overflow-wrap: anywhere; background: #f4f4f4; }
nav a { margin-right: 1em; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 0.3em 0.6em; border-bottom: 1px solid #ddd; text-align: left; vertical-align: top; }
td.rank, td.score, td.time, th.number { text-align: right; font-variant-numeric: tabular-nums; }
.name { white-space: pre-wrap; overflow-wrap: anywhere; }
summary { cursor: pointer; color: #06c; }
video { display: block; margin-top: 0.4em; max-width: 100%; height: auto; }
/* A phone's width: each run a block of its own, its cells one after the
   other, so that nothing scrolls sideways. */
@media (max-width: 40em) {
  body { margin: 1em auto; }
  thead { display: none; }
  table, tbody, tr, td { display: block; width: auto; }
  tr { border-bottom: 1px solid #ddd; padding: 0.4em 0; }
  td { border: none; padding: 0.1em 0; text-align: left; }
  td.rank, td.score, td.time { display: inline-block; text-align: left; margin-right: 0.8em; }
  td.rank::before { content: "#"; }
}
</style>
</head>
<body>
<h1>Discs: the board</h1>
)";

constexpr const char* FOOT = "</body>\n</html>\n";

// One table row. The video has preload="none" so that a page of a hundred runs does not ask for a
// hundred videos, each of which is rendered on its first request.
std::string row_of(const Run& run)
{
    std::string id = std::to_string(run.id);
    return "<tr id=\"run-" + id + "\"><td class=\"rank\">" + std::to_string(run.rank) + "</td><td class=\"name\">"
           + "<a href=\"" + run_page_path(run.id) + "\">" + html_escaped(run.name) + "</a></td><td class=\"score\">" + std::to_string(run.score)
           + "</td><td class=\"time\">" + score_as_time(run.score, TimeShown::HUNDREDTHS) + "</td><td class=\"date\">"
           + date_of(run.submitted_us, false) + "</td><td><details><summary>Watch</summary>"
           + "<video controls preload=\"none\" width=\"320\" height=\"240\" src=\"" + run_video_path(run.id)
           + "\"></video></details></td><td><a href=\"" + run_replay_path(run.id) + "\" download=\"discs-run-" + id
           + REPLAY_SUFFIX + "\">Replay</a></td></tr>\n";
}

} // namespace

// Escapes both kinds of quote as well, so the result fits in an attribute as well as in text.
// Going byte by byte leaves UTF-8 whole, since the bytes of its longer characters are never ASCII.
// Each byte is looked at once, so a<b becomes a&lt;b and the new & is not escaped again.
std::string html_escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// How a player sends a run: from the game, or a file by hand.
std::string how_to_send(const std::string& host)
{
    // Escaped once here, so board can be joined to the markup below as it is.
    const std::string board = "http://" + html_escaped(host);
    return "<details><summary>How to send a run</summary>\n<p>From the game: start it with <code>discs --board "
           + board + "</code> (once; it is remembered), play, and press U on the end screen. The game signs every "
           "run with a key of your own, so that the name you send under is yours alone.</p>\n"
           "<p>A replay file by hand, under a name no player has taken with the game:</p>\n<pre>curl --data-binary "
           "@FILE.rep -H 'Content-Type: application/octet-stream' '" + board + RUNS_API_PATH + "?" + NAME_QUERY
           + "=NAME'</pre>\n</details>\n";
}

// Links to the pages before and after this one.
std::string page_links(int page, bool more)
{
    // Page 3 with more to come links to pages 2 and 4. Page 1 has no link back, and with neither
    // link the nav element is left out.
    std::string links;
    if (page > 1)
        links += "<a rel=\"prev\" href=\"/?page=" + std::to_string(page - 1) + "\">The " + std::to_string(PAGE_RUNS)
                 + " above</a>";
    if (more)
        links += "<a rel=\"next\" href=\"/?page=" + std::to_string(page + 1) + "\">The next "
                 + std::to_string(PAGE_RUNS) + "</a>";
    return links.empty() ? links : "<nav>" + links + "</nav>\n";
}

std::string board_page(const std::vector<Run>& runs, int page, const std::string& host)
{
    std::string text = HEAD;
    text += "<p>Every run here was played through by the game's rules before it was taken. Scores are frames, "
            + std::to_string(frames_per_second()) + " a second.</p>\n" + how_to_send(host);
    // A page past the last run still gets its link back, so that the visitor is not stranded
    // there.
    if (runs.empty())
        return text + "<p>No runs " + (page > 1 ? "this far down" : "yet") + ".</p>\n" + page_links(page, false) + FOOT;
    // The run past the page only tells that more follow and is not shown: 101 runs give 100 rows
    // and a link to the next page, while exactly 100 give no link.
    const std::size_t shown = std::min(runs.size(), static_cast<std::size_t>(PAGE_RUNS));
    text += "<table>\n<thead><tr><th class=\"number\">Rank</th><th>Name</th><th class=\"number\">Score</th>"
            "<th class=\"number\">Time</th><th>Date (UTC)</th>"
            "<th>Video</th><th>Replay</th></tr></thead>\n<tbody>\n";
    for (std::size_t k = 0; k < shown; ++k)
        text += row_of(runs[k]);
    return text + "</tbody>\n</table>\n" + page_links(page, runs.size() > shown) + FOOT;
}

std::string run_page(const Run& run, const std::string& host)
{
    const std::string name = html_escaped(run.name);
    // A full address, unlike the page's own links, because it is pasted into a command outside the
    // browser. The host is escaped here, so replay goes into the markup as it is.
    const std::string replay = "http://" + html_escaped(host) + run_replay_path(run.id);
    // HEAD is made a std::string first, since two character pointers cannot be joined with +. With
    // one video on the page, preload="metadata" lets the browser fetch its length before it is
    // played.
    return std::string(HEAD) + "<nav><a href=\"/\">The board</a></nav>\n<h2 class=\"name\">" + name + "</h2>\n"
           + "<p>Rank <span class=\"rank\">" + std::to_string(run.rank) + "</span>, <span class=\"score\">"
           + std::to_string(run.score) + "</span> frames (" + score_as_time(run.score, TimeShown::HUNDREDTHS)
           + "), sent " + date_of(run.submitted_us, false) + " UTC.</p>\n"
           + "<video controls preload=\"metadata\" width=\"640\" height=\"480\" src=\"" + run_video_path(run.id)
           + "\"></video>\n<p><a href=\"" + run_replay_path(run.id) + "\" download=\"discs-run-"
           + std::to_string(run.id) + REPLAY_SUFFIX + "\">The replay file</a></p>\n"
           + "<p>Race it in the game: its discs, and its pointer as a ghost beside yours:</p>\n<pre class=\"race\">"
           + "discs --challenge " + replay + "</pre>\n" + FOOT;
}

std::string unavailable_page()
{
    return std::string(HEAD) + "<p>The board's database cannot be reached just now; try again in a moment.</p>\n"
           + FOOT;
}

std::string failed_page()
{
    // The visitor is told only where the reason is; the reason itself stays out of the page.
    return std::string(HEAD) + "<p>The board failed to make this page; its operator's log says why.</p>\n" + FOOT;
}
