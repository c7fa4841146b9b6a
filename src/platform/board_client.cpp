#include "platform/board_client.h"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

#include "platform/interruptions.h"
#include <mutex>

#include <nlohmann/json.hpp>

#include "rules/board_protocol.h"

namespace {

constexpr long HTTP_OK = 200;
constexpr long HTTP_CREATED = 201;
constexpr long HTTP_BAD_REQUEST = 400;
constexpr long HTTP_FORBIDDEN = 403;
constexpr int GIVE_UP_LOOK_MS = 50;
// A rank past this is no board's: no board holds more runs than this.
constexpr long long MAX_RANK = 1000000000000LL;
// A replay file is at most some 160 KB; an answer never more than this.
constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;

void start_curl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    const std::atomic<bool>* given_up = nullptr;
    // A fetch the player waits for gives up when they ask to quit.
    bool until_quit = false;
};

size_t take_bytes(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->body.size() + size * count > MAX_ANSWER_BYTES)
        return 0;
    transfer->body.append(data, size * count);
    return size * count;
}

int keep_going(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    const bool given_up = transfer->given_up && transfer->given_up->load();
    return given_up || (transfer->until_quit && quit_requested()) ? 1 : 0;
}

// Why a board gave no answer, in the player's words.
std::string no_answer(CURLcode result, const std::string& url)
{
    const std::string host = board_host(url);
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return "The board at " + host + " did not answer within " + std::to_string(BOARD_TIMEOUT_S) + " s";
    case CURLE_COULDNT_CONNECT:
        return "No board is listening at " + host;
    case CURLE_COULDNT_RESOLVE_HOST:
        return "No computer is known by the name of " + host;
    case CURLE_WRITE_ERROR:
        return "The board at " + host + " sent more than a board's answer can be";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "The board at " + host + " answered with something that is no board's answer";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return "The board at " + host + " closed the connection without an answer";
    case CURLE_ABORTED_BY_CALLBACK:
        return "Given up";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return "The board at " + host + " could not be reached safely (its certificate)";
    default:
        return "The board at " + host + " could not be reached (" + curl_easy_strerror(result) + ")";
    }
}

// The transfer, looking every GIVE_UP_LOOK_MS whether it was given up, so
// that quitting while it is under way is quick whatever the network does
// (curl's progress callback may come only once a second while it waits).
CURLcode run_transfer(CURL* curl, const Transfer& transfer)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, curl);
    CURLcode result = CURLE_OK;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running && transfer.given_up && transfer.given_up->load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (running)
            curl_multi_poll(multi, nullptr, 0, GIVE_UP_LOOK_MS, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && result == CURLE_OK)
            result = message->data.result;
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

// One request, with these headers when it sends a file; the status, or 0
// with problem when there is no answer.
long perform(const std::string& url, const std::vector<unsigned char>* upload, Transfer& transfer, std::string& problem,
             const std::vector<std::string>& upload_headers = {})
{
    start_curl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        problem = "no network library";
        return 0;
    }
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, BOARD_TIMEOUT_S);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_bytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keep_going);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (upload) {
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        for (const std::string& header : upload_headers)
            headers = curl_slist_append(headers, header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, upload->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size()));
    }
    long status = 0;
    CURLcode result = run_transfer(curl, transfer);
    if (result == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    else
        problem = no_answer(result, url);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

std::string escaped_for_query(const std::string& text)
{
    start_curl();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

std::string without_trailing_slash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// The board's answer as JSON, or null when it is none.
nlohmann::json parsed(const std::string& body)
{
    return nlohmann::json::parse(body, nullptr, false);
}

// The error a board's refusal gives, as it can be shown; empty when it
// gives none.
std::string refusal_reason(const nlohmann::json& answer)
{
    namespace f = board_field;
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
    if (!whole_number(listed[f::ID], 1, MAX_RANK) || !whole_number(listed[f::RANK], 1, MAX_RANK)
        || !whole_number(listed[f::SCORE], 1, std::numeric_limits<int>::max()) || !name.is_string())
        return false;
    run.id = listed[f::ID].get<long long>();
    run.rank = listed[f::RANK].get<long long>();
    run.score = listed[f::SCORE].get<int>();
    run.name = cut_name(shown_text(name.get<std::string>()));
    return true;
}

// Whether the request brought an answer of HTTP_OK; problem says why not.
bool answered_ok(const BoardAnswer& answer, std::string& problem)
{
    problem = answer.problem;
    if (answer.status != HTTP_OK && answer.status != 0)
        problem = unanswered(answer.status, answer.body, answer.url);
    return answer.status == HTTP_OK;
}

} // namespace

std::string shown_text(const std::string& text)
{
    std::string shown;
    for (unsigned char byte : text) {
        if (byte >= 0x80) {
            if ((byte & 0xC0) != 0x80)
                shown += '?';
        } else {
            shown += byte < 0x20 || byte == 0x7f ? ' ' : static_cast<char>(byte);
        }
    }
    return shown;
}

std::string board_host(const std::string& url)
{
    const std::size_t start = url.find("://");
    const std::size_t from = start == std::string::npos ? 0 : start + 3;
    return url.substr(from, url.find('/', from) - from);
}

std::string board_outcome(long status, const std::string& body)
{
    namespace f = board_field;
    const nlohmann::json answer = parsed(body);
    const bool object = answer.is_object();
    if (status == HTTP_CREATED || status == HTTP_OK) {
        const bool ranked = object && answer.contains(f::RANK) && answer[f::RANK].is_number_integer()
                            && answer[f::RANK].get<long long>() >= 1 && answer[f::RANK].get<long long>() <= MAX_RANK;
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

BoardSubmission::BoardSubmission(const std::string& board_url, const std::string& name,
                                 std::vector<unsigned char> replay, const PlayerKey& key)
{
    start_curl();
    std::vector<std::string> headers{std::string(PLAYER_KEY_HEADER) + ": " + key.public_hex,
                                     std::string(SIGNATURE_HEADER) + ": " + key.sign(signed_run(name, replay))};
    std::string url = without_trailing_slash(board_url) + RUNS_API_PATH + "?" + NAME_QUERY + "="
                      + escaped_for_query(name);
    sender_ = std::thread(&BoardSubmission::send, this, url, name, std::move(replay), std::move(headers));
}

BoardSubmission::~BoardSubmission()
{
    given_up_ = true;
    sender_.join();
}

std::string BoardSubmission::outcome() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_ != Answer::AWAITED ? outcome_ : "Sending to the board...";
}

void BoardSubmission::send(std::string url, std::string name, std::vector<unsigned char> replay,
                           std::vector<std::string> headers)
{
    Transfer transfer;
    transfer.given_up = &given_up_;
    std::string problem;
    const long status = perform(url, &replay, transfer, problem, headers);
    const bool taken = status == HTTP_CREATED || status == HTTP_OK;
    const bool name_refused = refuses_name(status);
    std::string outcome = name_refused ? name_refusal(name, transfer.body)
                          : status     ? board_outcome(status, transfer.body)
                                       : problem;
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
    answer_ = taken ? Answer::TAKEN : name_refused ? Answer::NAME_REFUSED : Answer::NOT_TAKEN;
}

BoardFetch::BoardFetch(const std::string& url)
{
    answer_.url = url;
    start_curl();
    fetcher_ = std::thread(&BoardFetch::fetch, this);
}

BoardFetch::~BoardFetch()
{
    given_up_ = true;
    fetcher_.join();
}

void BoardFetch::fetch()
{
    Transfer transfer;
    transfer.given_up = &given_up_;
    answer_.status = perform(answer_.url, nullptr, transfer, answer_.problem);
    answer_.body = std::move(transfer.body);
    answered_ = true;
}

std::string board_runs_url(const std::string& board_url, int count)
{
    return without_trailing_slash(board_url) + RUNS_API_PATH + "?" + board_field::LIMIT + "=" + std::to_string(count);
}

std::string board_replay_url(const std::string& board_url, long long id)
{
    return without_trailing_slash(board_url) + run_replay_path(id);
}

bool read_board_runs(const BoardAnswer& answer, std::vector<ListedRun>& runs, std::string& problem)
{
    runs.clear();
    if (!answered_ok(answer, problem))
        return false;
    const nlohmann::json list = parsed(answer.body);
    const bool listed = list.is_object() && list.contains(board_field::RUNS) && list[board_field::RUNS].is_array();
    for (const nlohmann::json& item : listed ? list[board_field::RUNS] : nlohmann::json::array()) {
        ListedRun run;
        if (!read_run(item, run))
            break;
        runs.push_back(run);
    }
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
    replay.assign(answer.body.begin(), answer.body.end());
    return true;
}

bool fetch_board_run(const std::string& url, std::vector<unsigned char>& replay, std::string& problem)
{
    std::string address = without_trailing_slash(url);
    const std::string suffix = REPLAY_SUFFIX;
    if (address.size() < suffix.size() || address.compare(address.size() - suffix.size(), suffix.size(), suffix) != 0)
        address += suffix;
    Transfer transfer;
    transfer.until_quit = true;
    long status = perform(address, nullptr, transfer, problem);
    if (status != HTTP_OK) {
        if (status)
            problem = board_outcome(status, transfer.body);
        return false;
    }
    replay.assign(transfer.body.begin(), transfer.body.end());
    return true;
}

std::string board_player_name()
{
    const char* login = std::getenv("USER");
    if (!login || !*login) {
        const passwd* entry = getpwuid(getuid());
        login = entry ? entry->pw_name : "player";
    }
    return cut_name(login);
}
