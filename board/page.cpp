#include "page.h"

#include "rules/board_protocol.h"
#include "runs.h"

namespace {

constexpr const char* HEAD = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Discs: the board</title>
<style>
body { font-family: sans-serif; margin: 2em auto; max-width: 60em; padding: 0 1em; color: #222; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 0.3em 0.6em; border-bottom: 1px solid #ddd; text-align: left; vertical-align: top; }
td.rank, td.score, td.time, th.number { text-align: right; font-variant-numeric: tabular-nums; }
td.name { white-space: pre-wrap; overflow-wrap: anywhere; }
summary { cursor: pointer; color: #06c; }
video { display: block; margin-top: 0.4em; max-width: 100%; }
</style>
</head>
<body>
<h1>Discs: the board</h1>
)";

constexpr const char* FOOT = "</body>\n</html>\n";

std::string row_of(const Run& run)
{
    std::string id = std::to_string(run.id);
    return "<tr id=\"run-" + id + "\"><td class=\"rank\">" + std::to_string(run.rank) + "</td><td class=\"name\">"
           + html_escaped(run.name) + "</td><td class=\"score\">" + std::to_string(run.score)
           + "</td><td class=\"time\">" + score_as_time(run.score, TimeShown::HUNDREDTHS) + "</td><td class=\"date\">"
           + date_of(run.submitted_us, false) + "</td><td><details><summary>Watch</summary>"
           + "<video controls preload=\"none\" width=\"320\" height=\"240\" src=\"" + run_video_path(run.id)
           + "\"></video></details></td><td><a href=\"" + run_replay_path(run.id) + "\" download=\"discs-run-" + id
           + REPLAY_SUFFIX + "\">Replay</a></td></tr>\n";
}

} // namespace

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

std::string board_page(const std::vector<Run>& runs)
{
    std::string page = HEAD;
    page += "<p>Every run here was played through by the game's rules before it was taken. Scores are frames, "
            + std::to_string(frames_per_second()) + " a second.</p>\n";
    if (runs.empty())
        return page + "<p>No runs yet.</p>\n" + FOOT;
    page += "<table>\n<thead><tr><th class=\"number\">Rank</th><th>Name</th><th class=\"number\">Score</th>"
            "<th class=\"number\">Time</th><th>Date (UTC)</th>"
            "<th>Video</th><th>Replay</th></tr></thead>\n<tbody>\n";
    for (const Run& run : runs)
        page += row_of(run);
    return page + "</tbody>\n</table>\n" + FOOT;
}

std::string unavailable_page()
{
    return std::string(HEAD) + "<p>The board's database cannot be reached just now; try again in a moment.</p>\n"
           + FOOT;
}
