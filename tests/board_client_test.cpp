#include <gtest/gtest.h>

#include <algorithm>

#include "platform/board_client.h"
#include "rules/board_protocol.h"

namespace {

// What the end screen makes of a board's answers, as discs-board writes
// them (its JSON escapes markup and quotes).
TEST(BoardClient, AnswersBecomeTheEndScreensLine)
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
TEST(BoardClient, ARefusedNameIsSaidWithTheBoardsReason)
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
TEST(BoardClient, ANameIsCutWhereACharacterEnds)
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

TEST(BoardClient, OnlyWebAddressesAreBoards)
{
    for (const char* url : {"http://127.0.0.1:8080", "https://board.example.org/", "http://[::1]:8080/board"})
        EXPECT_TRUE(valid_board_url(url)) << url;
    for (const char* url : {"", "http://", "board.example.org", "ftp://board.example.org", "file:///etc/passwd",
                            "http://a b", "https://x\n"})
        EXPECT_FALSE(valid_board_url(url)) << url;
}

} // namespace
