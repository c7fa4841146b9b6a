#include <gtest/gtest.h>

#include "platform/board_client.h"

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(board_outcome(c.status, c.body), c.line) << c.body;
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
