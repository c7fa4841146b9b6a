#ifndef DISCS_PLATFORM_BOARD_CLIENT_H
#define DISCS_PLATFORM_BOARD_CLIENT_H

// The game's side of the scoreboard (discs-board): a run sent in the
// background, so that no frame waits for the network, and a run fetched
// from it. Every transfer gives up after BOARD_TIMEOUT_S seconds.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/player_key.h"
#include "rules/board_protocol.h"

#include "files/player_choices.h"

constexpr long BOARD_TIMEOUT_S = 5;

// One run on its way to the board; the answer, once it is in, is a line for
// the end screen: the run's rank, or why the board did not take it.
class BoardSubmission {
public:
    // What came of it: nothing yet; the board took the run; the board took
    // nothing under the name (400, 403), so that another may be tried; or
    // the run was not taken for another reason.
    enum class Answer { AWAITED, TAKEN, NAME_REFUSED, NOT_TAKEN };

    // Signed with the player's key, which is usable.
    BoardSubmission(const std::string& board_url, const std::string& name, std::vector<unsigned char> replay,
                    const PlayerKey& key);
    // Gives up a transfer still under way.
    ~BoardSubmission();
    BoardSubmission(const BoardSubmission&) = delete;
    BoardSubmission& operator=(const BoardSubmission&) = delete;

    Answer answer() const { return answer_; }
    // What the end screen says; "Sending to the board..." until answered.
    std::string outcome() const;

private:
    void send(std::string url, std::string name, std::vector<unsigned char> replay, std::vector<std::string> headers);

    std::atomic<Answer> answer_{Answer::AWAITED};
    std::atomic<bool> given_up_{false};
    mutable std::mutex mutex_;
    std::string outcome_;
    std::thread sender_;
};

// The line a board's answer makes: the HTTP status and the JSON body.
std::string board_outcome(long status, const std::string& body);

// Whether a board's answer to a run refuses its name (400, 403), and the
// line it then makes: the name and the board's reason.
bool refuses_name(long status);
std::string name_refusal(const std::string& name, const std::string& body);

// Text from a board, or a name, as the game's font can show it: ASCII as it
// is, each character past it as one '?', controls as spaces.
std::string shown_text(const std::string& text);

// What a request to a board brought: the HTTP status with the body, or 0
// with why there was no answer, in the player's words.
struct BoardAnswer {
    std::string url;
    long status = 0;
    std::string body;
    std::string problem;
};

// One request for a board's page of runs or a run's replay, made in the
// background so that the window answers meanwhile; dropped, it gives up at
// once (within some 50 ms).
class BoardFetch {
public:
    explicit BoardFetch(const std::string& url);
    ~BoardFetch();
    BoardFetch(const BoardFetch&) = delete;
    BoardFetch& operator=(const BoardFetch&) = delete;

    bool answered() const { return answered_; }
    // What it brought, once answered.
    const BoardAnswer& answer() const { return answer_; }

private:
    void fetch();

    std::atomic<bool> answered_{false};
    std::atomic<bool> given_up_{false};
    BoardAnswer answer_;
    std::thread fetcher_;
};

// The address of a board's first count runs, best first (its JSON list),
// and of a listed run's replay file.
std::string board_runs_url(const std::string& board_url, int count);
std::string board_replay_url(const std::string& board_url, long long id);

// The runs of an answer to board_runs_url; false, with problem in the
// player's words, when the answer is no such list.
bool read_board_runs(const BoardAnswer& answer, std::vector<ListedRun>& runs, std::string& problem);

// The replay file an answer to board_replay_url brought; false, with
// problem, when it brought none.
bool read_board_replay(const BoardAnswer& answer, std::vector<unsigned char>& replay, std::string& problem);

// The host (and port) of a board's address, as messages name it.
std::string board_host(const std::string& url);

// A run's replay file from a board (a /runs/ID.rep address, or a board's
// address and a run's number as ".../runs/ID"); false, with problem, when it
// cannot be had, and when a request to quit (quit_requested()) came first.
bool fetch_board_run(const std::string& url, std::vector<unsigned char>& replay, std::string& problem);

// The name the game sends runs under: the player's login name, cut to what
// a board takes.
std::string board_player_name();

#endif
