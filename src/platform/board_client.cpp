/*
 * Sends replays to a scoreboard and fetches its answers over HTTP. Each request goes through
 * perform, which sets up a curl handle, has run_transfer drive it and gives back the status, while
 * curl's callbacks gather the body in a Transfer. A BackgroundRequest does this on a thread of its
 * own and publishes the answer through an atomic flag; fetch_board_run does it on the caller's
 * thread and blocks until the end.
 */
#include "platform/board_client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/interruptions.h"

namespace {

constexpr int GIVE_UP_LOOK_MS = 50;
// A replay file is at most some 160 KB; an answer never more than this.
constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;

void start_curl()
{
    // Requests may start on several threads; call_once lets one of them initialise curl while the
    // others wait for it to finish.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    // Borrowed, so it must outlive the transfer; null when nobody can give the transfer up this
    // way.
    const std::atomic<bool>* given_up = nullptr;
    // A fetch the player waits for gives up when they ask to quit.
    bool until_quit = false;
};

size_t take_bytes(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    // Taking fewer bytes than curl offers ends the transfer with CURLE_WRITE_ERROR. With 1,048,000
    // bytes held, a piece of 1,000 would pass the limit of 1,048,576 and is refused; a body of
    // exactly the limit is kept.
    if (transfer->body.size() + size * count > MAX_ANSWER_BYTES)
        return 0;
    transfer->body.append(data, size * count);
    return size * count;
}

int keep_going(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    const bool given_up = transfer->given_up && transfer->given_up->load();
    // The whole condition is tested before the ?, and a result of 1 makes curl end with
    // CURLE_ABORTED_BY_CALLBACK.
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
    // Starts at 1 so that curl_multi_perform is called at least once; that call sets it to 0 when
    // the transfer has ended, well or badly.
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
    // How the transfer itself ended is told only in these messages, not by curl_multi_perform. A
    // result set in the loop, such as giving up, is kept.
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && result == CURLE_OK)
            result = message->data.result;
    // The easy handle is only lent to the multi handle: it is taken out before the multi handle
    // goes, and perform cleans it up afterwards.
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
    // Keeps curl from using signals for its timeouts, which would not do on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_bytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Curl leaves its progress callback uncalled unless this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keep_going);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (upload) {
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        for (const std::string& header : upload_headers)
            headers = curl_slist_append(headers, header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Curl keeps the pointer and copies nothing, so the upload must stay unchanged until
        // run_transfer returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, upload->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size()));
    }
    long status = 0;
    CURLcode result = run_transfer(curl, transfer);
    // An HTTP error is still an answer: a 404 gives status 404 and leaves problem untouched. Only
    // a failed transfer leaves the status 0.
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
    // start_sending_run escapes the name before it makes its request, so curl may not have been
    // started yet. "A b&c" becomes "A%20b%26c"; if escaping fails, the result is empty.
    start_curl();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

// One request made in the background: a GET, or a POST of upload with
// these headers.
class BackgroundRequest final : public BoardTransfer {
public:
    BackgroundRequest(const std::string& url, std::unique_ptr<std::vector<unsigned char>> upload,
                      std::vector<std::string> headers)
        : upload_(std::move(upload)), headers_(std::move(headers))
    {
        answer_.url = url;
        start_curl();
        // Started last, because run reads the URL, upload and headers at once from the new thread.
        worker_ = std::thread(&BackgroundRequest::run, this);
    }
    ~BackgroundRequest() override
    {
        // Set before the join, so that run_transfer leaves its loop at its next look instead of
        // the join waiting for the board or the timeout.
        given_up_ = true;
        worker_.join();
    }
    // The worker holds this object's address, so it must stay where it was made.
    BackgroundRequest(const BackgroundRequest&) = delete;
    BackgroundRequest& operator=(const BackgroundRequest&) = delete;

    // Until this is true the worker may still be writing answer_, so answer() is to be read only
    // afterwards.
    bool answered() const override { return answered_; }
    const BoardAnswer& answer() const override { return answer_; }

private:
    void run()
    {
        Transfer transfer;
        transfer.given_up = &given_up_;
        answer_.status = perform(answer_.url, upload_.get(), transfer, answer_.problem, headers_);
        answer_.body = std::move(transfer.body);
        // Must stay the last step: whoever sees the flag set also sees the finished status,
        // problem and body.
        answered_ = true;
    }

    std::unique_ptr<std::vector<unsigned char>> upload_;
    std::vector<std::string> headers_;
    std::atomic<bool> answered_{false};
    std::atomic<bool> given_up_{false};
    BoardAnswer answer_;
    std::thread worker_;
};

} // namespace

std::unique_ptr<BoardTransfer> start_sending_run(const std::string& board_url, const std::string& name,
                                                 std::vector<unsigned char> replay, const PlayerKey& key)
{
    // Signed before the replay is moved into the request below. The signature covers the name as
    // given, while the URL carries it escaped.
    std::vector<std::string> headers{std::string(PLAYER_KEY_HEADER) + ": " + key.public_hex,
                                     std::string(SIGNATURE_HEADER) + ": " + key.sign(signed_run(name, replay))};
    const std::string url = board_address(board_url, RUNS_API_PATH) + "?" + NAME_QUERY + "=" + escaped_for_query(name);
    return std::make_unique<BackgroundRequest>(url, std::make_unique<std::vector<unsigned char>>(std::move(replay)),
                                               std::move(headers));
}

std::unique_ptr<BoardTransfer> start_fetching(const std::string& url)
{
    // A null upload makes perform send a GET.
    return std::make_unique<BackgroundRequest>(url, nullptr, std::vector<std::string>{});
}

bool fetch_board_run(const std::string& url, std::vector<unsigned char>& replay, std::string& problem)
{
    Transfer transfer;
    transfer.until_quit = true;
    BoardAnswer answer{run_replay_address(url), 0, "", ""};
    // A failed transfer is not returned from here: its status 0 and problem go on to
    // read_challenge_run, whose verdict is the result.
    answer.status = perform(answer.url, nullptr, transfer, answer.problem);
    answer.body = std::move(transfer.body);
    return read_challenge_run(answer, replay, problem);
}
