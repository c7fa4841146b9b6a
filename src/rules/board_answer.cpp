/*
 * Turns a board's HTTP answers into runs, replay bytes and lines for the player, and builds the
 * addresses to ask. Each reader goes by the status first: 0 means no answer came, and the problem
 * the request brought is passed on. Otherwise the status decides between success and refusal, and
 * a JSON body is checked field by field before a value is taken from it. Names and reasons from a
 * board go through shown_text() before they are shown.
 */
#include "rules/board_answer.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace {

constexpr long HTTP_OK = 200;
constexpr long HTTP_CREATED = 201;
constexpr long HTTP_BAD_REQUEST = 400;
constexpr long HTTP_FORBIDDEN = 403;
// A rank past this is no board's: no board holds more runs than this.
constexpr long long MAX_RANK = 1000000000000LL;

std::string without_trailing_slash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

bool taken(long status)
{
    return status == HTTP_CREATED || status == HTTP_OK;
}

// The board's answer as JSON, or null when it is none.
nlohmann::json parsed(const std::string& body)
{
    // The false turns exceptions off: a body that is no JSON gives a discarded value, for which
    // is_object() is false, so the callers' first test covers it.
    return nlohmann::json::parse(body, nullptr, false);
}

// The error a board's refusal gives, as it can be shown; empty when it
// gives none.
std::string refusal_reason(const nlohmann::json& answer)
{
    namespace f = board_field;
    // The order matters: looking up a missing key in a const object is undefined, and get() throws
    // on a value that is no string.
    if (answer.is_object() && answer.contains(f::ERROR) && answer[f::ERROR].is_string())
        return shown_text(answer[f::ERROR].get<std::string>());
    return "";
}

// Why an answer of this status brought nothing: the board's own words
// when it gave them.
std::string unanswered(long status, const std::string& body, const std::string& url)
{
    const std::string reason = refusal_reason(parsed(body));
    if (!reason.empty())
        return "The board at " + board_host(url) + " says: " + reason;
    return "The board at " + board_host(url) + " answered " + std::to_string(status);
}

bool whole_number(const nlohmann::json& value, long long least, long long most)
{
    // 3.0 fails, being stored as a float. An unsigned value too large for long long turns negative
    // in get() and falls below least, which is 1 at every call.
    return value.is_number_integer() && value.get<long long>() >= least && value.get<long long>() <= most;
}

// A listed run, when every field of it is one a board sends.
bool read_run(const nlohmann::json& listed, ListedRun& run)
{
    namespace f = board_field;
    if (!listed.is_object() || !listed.contains(f::ID) || !listed.contains(f::RANK) || !listed.contains(f::SCORE)
        || !listed.contains(f::NAME))
        return false;
    const nlohmann::json& name = listed[f::NAME];
    // The score's limit is that of the int it is read into, so get<int>() below cannot cut it. run
    // is written only once every field has passed.
    if (!whole_number(listed[f::ID], 1, MAX_RANK) || !whole_number(listed[f::RANK], 1, MAX_RANK)
        || !whole_number(listed[f::SCORE], 1, std::numeric_limits<int>::max()) || !name.is_string())
        return false;
    run.id = listed[f::ID].get<long long>();
    run.rank = listed[f::RANK].get<long long>();
    run.score = listed[f::SCORE].get<int>();
    // shown_text() goes first, so that cut_name() counts plain ASCII: a name of 30 two-byte
    // characters becomes 30 question marks, then 24.
    run.name = cut_name(shown_text(name.get<std::string>()));
    return true;
}

// Whether the request brought an answer of HTTP_OK; problem says why not.
bool answered_ok(const BoardAnswer& answer, std::string& problem)
{
    problem = answer.problem;
    // Status 0 keeps the request's own problem, as there is no body to explain it. A 201 counts as
    // a failure here, unlike in taken().
    if (answer.status != HTTP_OK && answer.status != 0)
        problem = unanswered(answer.status, answer.body, answer.url);
    return answer.status == HTTP_OK;
}

} // namespace

std::string board_address(const std::string& board_url, const std::string& path)
{
    // The paths begin with a slash of their own, so one left on the board's address would double
    // it.
    return without_trailing_slash(board_url) + path;
}

std::string board_runs_url(const std::string& board_url, int count)
{
    return board_address(board_url, std::string(RUNS_API_PATH) + "?" + board_field::LIMIT + "=" + std::to_string(count));
}

std::string board_replay_url(const std::string& board_url, long long id)
{
    return board_address(board_url, run_replay_path(id));
}

std::string run_replay_address(const std::string& url)
{
    std::string address = without_trailing_slash(url);
    const std::string suffix = REPLAY_SUFFIX;
    // An address ending in /runs/7/ becomes /runs/7.rep, and one that ends in the suffix already
    // stays as it is. The size is tested first, since the subtraction would wrap on a shorter
    // address.
    if (address.size() < suffix.size() || address.compare(address.size() - suffix.size(), suffix.size(), suffix) != 0)
        address += suffix;
    return address;
}

std::string board_host(const std::string& url)
{
    const std::size_t start = url.find("://");
    const std::size_t from = start == std::string::npos ? 0 : start + 3;
    return url.substr(from, url.find('/', from) - from);
}

std::string shown_text(const std::string& text)
{
    std::string shown;
    for (unsigned char byte : text) {
        if (byte >= 0x80) {
            // Only a character's first byte adds a '?': of the UTF-8 pair C3 A9, C3 adds one and
            // A9, a continuation byte, adds nothing.
            if ((byte & 0xC0) != 0x80)
                shown += '?';
        } else {
            shown += byte < 0x20 || byte == 0x7f ? ' ' : static_cast<char>(byte);
        }
    }
    return shown;
}

std::string board_outcome(long status, const std::string& body)
{
    namespace f = board_field;
    const nlohmann::json answer = parsed(body);
    const bool object = answer.is_object();
    if (taken(status)) {
        const bool ranked = object && answer.contains(f::RANK) && whole_number(answer[f::RANK], 1, MAX_RANK);
        // The status alone says that the run was taken; an unreadable body costs only the rank.
        if (!ranked)
            return "The board took it, but its answer cannot be read";
        return "Sent to the board: rank " + std::to_string(answer[f::RANK].get<long long>());
    }
    const std::string reason = refusal_reason(answer);
    return "The board refused it: " + (reason.empty() ? "it answered " + std::to_string(status) : reason);
}

bool refuses_name(long status)
{
    return status == HTTP_BAD_REQUEST || status == HTTP_FORBIDDEN;
}

std::string name_refusal(const std::string& name, const std::string& body)
{
    const std::string reason = refusal_reason(parsed(body));
    return "The board did not take the name \"" + shown_text(name) + "\": "
           + (reason.empty() ? "it gave no reason" : reason);
}

SentRun read_sent_run(const BoardAnswer& answer, const std::string& name)
{
    if (!answer.status)
        return {SentRun::Kind::NOT_TAKEN, answer.problem};
    if (refuses_name(answer.status))
        return {SentRun::Kind::NAME_REFUSED, name_refusal(name, answer.body)};
    // The kind and the line both rest on taken() of the same status, so they cannot disagree.
    return {taken(answer.status) ? SentRun::Kind::TAKEN : SentRun::Kind::NOT_TAKEN,
            board_outcome(answer.status, answer.body)};
}

bool read_board_runs(const BoardAnswer& answer, std::vector<ListedRun>& runs, std::string& problem)
{
    runs.clear();
    if (!answered_ok(answer, problem))
        return false;
    const nlohmann::json list = parsed(answer.body);
    const bool listed = list.is_object() && list.contains(board_field::RUNS) && list[board_field::RUNS].is_array();
    // Without a list the loop runs over an empty array, and the test after it reports the problem.
    for (const nlohmann::json& item : listed ? list[board_field::RUNS] : nlohmann::json::array()) {
        ListedRun run;
        if (!read_run(item, run))
            break;
        runs.push_back(run);
    }
    // All or nothing: if the fourth of ten items is bad, the loop stops with 3 runs, 3 differs
    // from 10, and the list is dropped. An empty list passes, 0 being equal to 0. listed is tested
    // first because the field may not exist.
    if (!listed || runs.size() != list[board_field::RUNS].size()) {
        runs.clear();
        problem = "The board at " + board_host(answer.url) + " answered, but not with a list of runs";
        return false;
    }
    return true;
}

bool read_board_replay(const BoardAnswer& answer, std::vector<unsigned char>& replay, std::string& problem)
{
    if (!answered_ok(answer, problem))
        return false;
    // The bytes are taken unchecked, so an empty body gives an empty replay and still true. On
    // failure, replay keeps what it held.
    replay.assign(answer.body.begin(), answer.body.end());
    return true;
}

bool read_challenge_run(const BoardAnswer& answer, std::vector<unsigned char>& replay, std::string& problem)
{
    if (answer.status != HTTP_OK) {
        // Worded by board_outcome(), not unanswered(): a 404 without a reason reads "The board
        // refused it: it answered 404", with no host named.
        problem = answer.status ? board_outcome(answer.status, answer.body) : answer.problem;
        return false;
    }
    replay.assign(answer.body.begin(), answer.body.end());
    return true;
}
