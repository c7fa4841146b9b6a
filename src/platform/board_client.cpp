#include "platform/board_client.h"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/interruptions.h"
#include <mutex>

namespace {

constexpr long HTTP_OK = 200;
constexpr long HTTP_CREATED = 201;
constexpr std::size_t NAME_MAX_BYTES = 24;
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

// One request; the status, or 0 with problem when there is no answer.
long perform(const std::string& url, const std::vector<unsigned char>* upload, Transfer& transfer, std::string& problem)
{
    start_curl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        problem = "no network library";
        return 0;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, BOARD_TIMEOUT_S);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_bytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keep_going);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (upload) {
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, upload->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size()));
    }
    long status = 0;
    CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    else
        problem = error[0] ? error : curl_easy_strerror(result);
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

// The text of a JSON string field of a flat object, escapes undone (each
// character past ASCII as one '?': the end screen's font has none).
std::string json_text(const std::string& body, const std::string& key)
{
    auto at = body.find("\"" + key + "\":\"");
    if (at == std::string::npos)
        return {};
    std::string text;
    for (std::size_t i = at + key.size() + 4; i < body.size() && body[i] != '"'; ++i) {
        const auto byte = static_cast<unsigned char>(body[i]);
        if (byte != '\\' || i + 1 >= body.size()) {
            if (byte < 0x80)
                text += body[i];
            else if ((byte & 0xC0) != 0x80)
                text += '?';
            continue;
        }
        char escaped = body[++i];
        if (escaped == 'u' && i + 4 < body.size()) {
            long code = std::strtol(body.substr(i + 1, 4).c_str(), nullptr, 16);
            text += code >= 0x20 && code < 0x7f ? static_cast<char>(code) : '?';
            i += 4;
        } else {
            text += escaped == 'n' || escaped == 't' ? ' ' : escaped;
        }
    }
    return text;
}

long long json_number(const std::string& body, const std::string& key)
{
    auto at = body.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::atoll(body.c_str() + at + key.size() + 3);
}

} // namespace

std::string board_outcome(long status, const std::string& body)
{
    if (status == HTTP_CREATED || status == HTTP_OK)
        return "Sent to the board: rank " + std::to_string(json_number(body, "rank"));
    std::string reason = json_text(body, "error");
    if (reason.empty())
        reason = "it answered " + std::to_string(status);
    return "The board refused it: " + reason;
}

BoardSubmission::BoardSubmission(const std::string& board_url, const std::string& name,
                                 std::vector<unsigned char> replay)
{
    start_curl();
    std::string url = without_trailing_slash(board_url) + "/api/runs?name=" + escaped_for_query(name);
    sender_ = std::thread(&BoardSubmission::send, this, url, std::move(replay));
}

BoardSubmission::~BoardSubmission()
{
    given_up_ = true;
    sender_.join();
}

std::string BoardSubmission::outcome() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_ ? outcome_ : "Sending to the board...";
}

void BoardSubmission::send(std::string url, std::vector<unsigned char> replay)
{
    Transfer transfer;
    transfer.given_up = &given_up_;
    std::string problem;
    long status = perform(url, &replay, transfer, problem);
    std::string outcome = status ? board_outcome(status, transfer.body) : "The board cannot be reached: " + problem;
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
    answered_ = true;
}

bool fetch_board_run(const std::string& url, std::vector<unsigned char>& replay, std::string& problem)
{
    std::string address = without_trailing_slash(url);
    if (address.size() < 4 || address.compare(address.size() - 4, 4, ".rep") != 0)
        address += ".rep";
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
    std::string name = login;
    if (name.size() > NAME_MAX_BYTES)
        name.resize(NAME_MAX_BYTES);
    return name;
}
