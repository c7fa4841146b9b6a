#ifndef DISCS_RULES_BOARD_PROTOCOL_H
#define DISCS_RULES_BOARD_PROTOCOL_H

// What the game and the scoreboard (discs-board) agree on, with one owner:
// how long a name may be and where the game cuts one, the addresses of the
// runs, the names of the answers' JSON fields and a score shown as the time
// it lasted. The board's own rules for names (normalisation, what is
// refused, look-alikes) are the board's; the game only needs to send a name
// that is never longer than the board takes, cut where a character ends.

#include <string>
#include <vector>

// A name is 1 to this many characters, counted as the board counts them.
constexpr int NAME_MAX_CHARACTERS = 24;

// The name cut to NAME_MAX_CHARACTERS characters of UTF-8, never inside
// one: a cut character's remaining bytes go with it. Bytes that are no
// UTF-8 count one character each and are left as they are, for the board
// to refuse with its reason.
std::string cut_name(const std::string& name);

// The characters of a UTF-8 text as cut_name counts them.
int name_characters(const std::string& name);

// The board's addresses, from its root.
constexpr const char* RUNS_API_PATH = "/api/runs";
constexpr const char* RUNS_PATH = "/runs/";
constexpr const char* REPLAY_SUFFIX = ".rep";
constexpr const char* VIDEO_SUFFIX = ".mp4";
// The submission's query field that carries the name.
constexpr const char* NAME_QUERY = "name";
// /runs/ID: the run's own page; /runs/ID.rep its replay; /runs/ID.mp4 its
// video; /api/runs/ID the run as JSON.
std::string run_page_path(long long id);
std::string run_replay_path(long long id);
std::string run_video_path(long long id);
std::string run_api_path(long long id);

// A run the game sends is signed with the player's key (Ed25519): the
// public key and the signature go in these headers, each as lowercase hex,
// and the signed bytes are signed_run(name, replay), the name exactly as
// sent. The moderator frees a name with DELETE NAMES_API_PATH?name=NAME.
constexpr const char* PLAYER_KEY_HEADER = "X-Discs-Player-Key";
constexpr const char* SIGNATURE_HEADER = "X-Discs-Signature";
constexpr const char* NAMES_API_PATH = "/api/names";
std::string signed_run(const std::string& name, const std::vector<unsigned char>& replay);

// The JSON fields of a run, a list of runs and a refusal.
namespace board_field {
constexpr const char* ID = "id";
constexpr const char* NAME = "name";
constexpr const char* SCORE = "score";
constexpr const char* TIME = "time";
constexpr const char* RANK = "rank";
constexpr const char* SUBMITTED = "submitted";
constexpr const char* REPLAY = "replay";
constexpr const char* VIDEO = "video";
constexpr const char* DUPLICATE = "duplicate";
constexpr const char* RUNS = "runs";
constexpr const char* LIMIT = "limit";
constexpr const char* OFFSET = "offset";
constexpr const char* ERROR = "error";
constexpr const char* REASON = "reason";
constexpr const char* RELEASED = "released";
constexpr const char* REMOVED = "removed";
} // namespace board_field

// A run as a board lists it (GET RUNS_API_PATH), its name as the game's
// font can show it.
struct ListedRun {
    long long id = 0;
    long long rank = 0;
    std::string name;
    int score = 0;
};

// A score in frames as the time it lasted: "1:02" to the second, or with
// its hundredths, "1:02.34".
enum class TimeShown { SECONDS, HUNDREDTHS };
std::string score_as_time(int score, TimeShown shown);

#endif
