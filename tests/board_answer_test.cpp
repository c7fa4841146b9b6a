#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/board_answer.h"

namespace {

// What the end screen makes of a board's answers, as discs-board writes
// them (its JSON escapes markup and quotes).
TEST(BoardAnswer, AnswersBecomeTheEndScreensLine)
{
    struct {
        long status;
        const char* body;
        const char* line;
    } cases[] = {
        {201, R"({"id":7,"name":"alice","score":309,"time":"0:06.18","rank":2,"submitted":"2026-12-21T07:31:53Z"})",
         "Sent to the board: rank 2"},
        {200, R"({"id":7,"name":"alice","rank":12,"duplicate":true})", "Sent to the board: rank 12"},
        {422, R"({"error":"not a consistent game: it plays back to a score of 250, not to its stored 251","reason":"x"})",
         "The board refused it: not a consistent game: it plays back to a score of 250, not to its stored 251"},
        {400, R"({"error":"the name \u003cb\u003e is \"odd\" \\ here"})", "The board refused it: the name <b> is \"odd\" \\ here"},
        {429, R"({"error":"too many, Ã© 日本"})", "The board refused it: too many, ?? ??"},
        {503, "", "The board refused it: it answered 503"},
        {404, "<html>not JSON</html>", "The board refused it: it answered 404"},
        {400, R"({"error":"a\u0000b\nc"})", "The board refused it: a b c"},
        // A board that takes a run but says nothing of it that can be read.
        {201, "garbage", "The board took it, but its answer cannot be read"},
        {201, R"({"rank":-2147483649999})", "The board took it, but its answer cannot be read"},
        {201, R"({"rank":0})", "The board took it, but its answer cannot be read"},
        {201, R"({"rank":"2"})", "The board took it, but its answer cannot be read"},
        {201, R"([2])", "The board took it, but its answer cannot be read"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(board_outcome(c.status, c.body), c.line) << c.body;
}

// A board's refusal of a name says the name as the font shows it and the
// board's reason, or that it gave none.
TEST(BoardAnswer, ARefusedNameIsSaidWithTheBoardsReason)
{
    struct {
        long status;
        const char* name;
        const char* body;
        const char* line;
    } cases[] = {
        {403, "alice", R"({"error":"that name belongs to another player"})",
         "The board did not take the name \"alice\": that name belongs to another player"},
        {400, "a\u202eb", R"({"error":"the name holds a direction control"})",
         "The board did not take the name \"a?b\": the name holds a direction control"},
        {400, "x\ny", "<html>Bad Request</html>", "The board did not take the name \"x y\": it gave no reason"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(refuses_name(c.status));
        EXPECT_EQ(name_refusal(c.name, c.body), c.line) << c.body;
    }
    for (long status : {200L, 201L, 404L, 413L, 422L, 429L, 503L})
        EXPECT_FALSE(refuses_name(status)) << status;
}

// A name of 23 to 26 characters, each of 1 to 4 bytes, is cut to the 24
// characters the board takes, never inside one.
TEST(BoardAnswer, ANameIsCutWhereACharacterEnds)
{
    for (const std::string character : {"a", "\u00e9", "\u65e5", "\U0001F600"})
        for (int length = 23; length <= 26; ++length) {
            std::string name;
            for (int k = 0; k < length; ++k)
                name += character;
            const std::string cut = cut_name(name);
            EXPECT_EQ(name_characters(cut), std::min(length, NAME_MAX_CHARACTERS)) << name;
            EXPECT_EQ(cut.size(), character.size() * static_cast<std::size_t>(std::min(length, NAME_MAX_CHARACTERS)));
            EXPECT_EQ(name.compare(0, cut.size(), cut), 0);
        }
    // Bytes that are no UTF-8 count one each and stay, for the board to refuse.
    EXPECT_EQ(cut_name(std::string(30, '\xff')), std::string(24, '\xff'));
}

// What the Board screen makes of answers to its list: the runs, each field
// as a board writes it, or one short line for anything else.
TEST(BoardAnswer, AListOfRunsOrWhyNot)
{
    const std::string url = board_runs_url("http://127.0.0.1:8080/", 10);
    EXPECT_EQ(url, "http://127.0.0.1:8080/api/runs?limit=10");
    const std::string not_a_list = "The board at 127.0.0.1:8080 answered, but not with a list of runs";
    const std::string run = R"({"id":7,"name":"alice","score":309,"time":"0:06.18","rank":2,"submitted":"x"})";
    struct {
        long status;
        std::string body;
        std::vector<std::string> runs; // "rank id name score"
        std::string problem;
    } cases[] = {
        {200, R"({"limit":10,"offset":0,"runs":[)" + run + "]}", {"2 7 alice 309"}, ""},
        {200, R"({"runs":[]})", {}, ""},
        // What the font cannot show, and a name longer than a board keeps.
        {200, R"({"runs":[{"id":1,"name":"\u00e9l\u0103 \u65e5\n","score":5,"rank":1}]})", {"1 1 ?l? ?  5"}, ""},
        {200, R"({"runs":[{"id":1,"name":")" + std::string(300, 'n') + R"(","score":5,"rank":1}]})",
         {"1 1 " + std::string(NAME_MAX_CHARACTERS, 'n') + " 5"}, ""},
        {200, "<!doctype html><p>Welcome</p>", {}, not_a_list},
        {200, R"([1, 2])", {}, not_a_list},
        {200, R"({"runs":{"id":7}})", {}, not_a_list},
        // One odd run spoils the list: a board that sends it is no board.
        {200, R"({"runs":[)" + run + R"(,{"id":8,"name":"bob","score":300,"rank":-2147483649999}]})", {}, not_a_list},
        {200, R"({"runs":[{"id":"7","name":"alice","score":309,"rank":1}]})", {}, not_a_list},
        {200, R"({"runs":[{"id":7,"name":5,"score":309,"rank":1}]})", {}, not_a_list},
        {200, R"({"runs":[{"id":7,"name":"a","score":0,"rank":1}]})", {}, not_a_list},
        {200, R"({"runs":[{"id":7,"name":"a","score":3000000000,"rank":1}]})", {}, not_a_list},
        {200, R"({"runs":[{"id":7,"name":"a","rank":1}]})", {}, not_a_list},
        {404, R"({"error":"no such page"})", {}, "The board at 127.0.0.1:8080 says: no such page"},
        {503, "", {}, "The board at 127.0.0.1:8080 answered 503"},
        {0, "", {}, "No board is listening at 127.0.0.1:8080"},
    };
    for (const auto& c : cases) {
        const BoardAnswer answer{url, c.status, c.body, c.status ? "" : c.problem};
        std::vector<ListedRun> runs;
        std::string problem;
        EXPECT_EQ(read_board_runs(answer, runs, problem), c.problem.empty()) << c.body;
        std::vector<std::string> read;
        for (const ListedRun& r : runs)
            read.push_back(std::to_string(r.rank) + " " + std::to_string(r.id) + " " + r.name + " "
                           + std::to_string(r.score));
        EXPECT_EQ(read, c.runs) << c.body;
        EXPECT_EQ(problem, c.problem) << c.body;
    }
}

// What the end screen makes of a board's answer to a run sent under a
// name: whether it may try another name, and the line it says.
TEST(BoardAnswer, ASentRunIsTakenRefusedByNameOrNot)
{
    using Kind = SentRun::Kind;
    struct {
        BoardAnswer answer;
        Kind kind;
        const char* line;
    } cases[] = {
        {{"u", 201, R"({"rank":3})", ""}, Kind::TAKEN, "Sent to the board: rank 3"},
        {{"u", 200, R"({"rank":3,"duplicate":true})", ""}, Kind::TAKEN, "Sent to the board: rank 3"},
        {{"u", 403, R"({"error":"taken"})", ""}, Kind::NAME_REFUSED, "The board did not take the name \"bob\": taken"},
        {{"u", 400, "", ""}, Kind::NAME_REFUSED, "The board did not take the name \"bob\": it gave no reason"},
        {{"u", 422, R"({"error":"forged"})", ""}, Kind::NOT_TAKEN, "The board refused it: forged"},
        {{"u", 0, "", "No board is listening at h:1"}, Kind::NOT_TAKEN, "No board is listening at h:1"},
    };
    for (const auto& c : cases) {
        const SentRun sent = read_sent_run(c.answer, "bob");
        EXPECT_EQ(sent.kind, c.kind) << c.answer.status;
        EXPECT_EQ(sent.line, c.line) << c.answer.status;
    }
}

// The addresses the game asks, however the player wrote the board's.
TEST(BoardAnswer, AddressesOnABoard)
{
    EXPECT_EQ(board_replay_url("http://h:1//", 7), "http://h:1/runs/7.rep");
    EXPECT_EQ(board_address("https://h/board/", RUNS_API_PATH), "https://h/board/api/runs");
    for (const char* url : {"http://h:1/runs/7", "http://h:1/runs/7/", "http://h:1/runs/7.rep"})
        EXPECT_EQ(run_replay_address(url), "http://h:1/runs/7.rep") << url;
    EXPECT_EQ(board_host("http://h:1/runs/7"), "h:1");
    EXPECT_EQ(board_host("https://h"), "h");
}

// A race fetched for the command line: its bytes, or why not in the words
// the board's answer to a run makes.
TEST(BoardAnswer, AChallengeRunOrWhyNot)
{
    struct {
        BoardAnswer answer;
        bool read;
        const char* problem;
    } cases[] = {
        {{"u", 200, "DISCS", ""}, true, ""},
        {{"u", 404, R"({"error":"no such run"})", ""}, false, "The board refused it: no such run"},
        {{"u", 0, "", "Given up"}, false, "Given up"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> replay;
        std::string problem;
        EXPECT_EQ(read_challenge_run(c.answer, replay, problem), c.read) << c.answer.status;
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(std::string(replay.begin(), replay.end()), c.read ? c.answer.body : "");
    }
}

} // namespace
