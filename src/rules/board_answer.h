#ifndef DISCS_RULES_BOARD_ANSWER_H
#define DISCS_RULES_BOARD_ANSWER_H

// What the game makes of a scoreboard's answers, apart from how they come:
// the addresses it asks, the runs and replay files it reads from the
// answers and the lines it says of them. Text and JSON alone, so that the
// screens read a board through these and the transfers the loop hands
// them, and tests read answers without a network.

#include <string>
#include <vector>

#include "rules/board_protocol.h"

// What a request to a board brought: the HTTP status with the body, or 0
// with why there was no answer, in the player's words.
struct BoardAnswer {
    std::string url;
    long status = 0;
    std::string body;
    std::string problem;
};

// One request to a board under way in the background, so that no frame
// waits for the network; dropped, it gives up at once. Made by the
// platform's board client, read through this alone.
class BoardTransfer {
public:
    virtual ~BoardTransfer() = default;
    virtual bool answered() const = 0;
    // What it brought, once answered.
    virtual const BoardAnswer& answer() const = 0;
};

// The address of a path on the board at board_url, however many slashes
// end it.
std::string board_address(const std::string& board_url, const std::string& path);

// The address of a board's first count runs, best first (its JSON list),
// and of a listed run's replay file.
std::string board_runs_url(const std::string& board_url, int count);
std::string board_replay_url(const std::string& board_url, long long id);

// A run's replay file on a board, from its /runs/ID.rep address or from a
// board's address and a run's number as ".../runs/ID".
std::string run_replay_address(const std::string& url);

// The host (and port) of a board's address, as messages name it.
std::string board_host(const std::string& url);

// Text from a board, or a name, as the game's font can show it: ASCII as it
// is, each character past it as one '?', controls as spaces.
std::string shown_text(const std::string& text);

// The line a board's answer to a run makes: the HTTP status and the JSON
// body.
std::string board_outcome(long status, const std::string& body);

// Whether a board's answer to a run refuses its name (400, 403), and the
// line it then makes: the name and the board's reason.
bool refuses_name(long status);
std::string name_refusal(const std::string& name, const std::string& body);

// What came of a run sent under name, once the board answered, with the
// line the end screen says of it: the board took the run; it took nothing
// under the name, so that another may be tried; or the run was not taken
// for another reason.
struct SentRun {
    enum class Kind { TAKEN, NAME_REFUSED, NOT_TAKEN };
    Kind kind;
    std::string line;
};
SentRun read_sent_run(const BoardAnswer& answer, const std::string& name);

// The runs of an answer to board_runs_url; false, with problem in the
// player's words, when the answer is no such list.
bool read_board_runs(const BoardAnswer& answer, std::vector<ListedRun>& runs, std::string& problem);

// The replay file an answer to board_replay_url brought; false, with
// problem, when it brought none.
bool read_board_replay(const BoardAnswer& answer, std::vector<unsigned char>& replay, std::string& problem);

// The replay file an answer to a run_replay_address brought, for a race
// asked for on the command line; false, with problem, when it brought none:
// why there was no answer, or what board_outcome says of it.
bool read_challenge_run(const BoardAnswer& answer, std::vector<unsigned char>& replay, std::string& problem);

#endif
