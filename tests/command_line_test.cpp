/*
 * Runs parse_options on made-up command lines and compares the options it fills in, its return
 * value and its one-line complaint. The first test covers the forms an argument may take, the
 * second the length limit on a board's address and how to forget a board. Arguments are read left
 * to right up to the first problem, so options given before it are expected to be set even when
 * the result is false.
 */
#include <gtest/gtest.h>
#include <vector>

#include "game/options.h"

namespace {

TEST(GameOptions, AReplayFileOrWhatIsWrong)
{
    // The fields with defaults come last, so a row gives only what it needs. A bare "--" ends the
    // options, which lets "-odd.rep" or a second "--" name a file, while "-" alone is a file name
    // already. A value may follow its option or be joined to it with "="; an option that takes
    // none, such as --mute, is unknown when given one.
    struct {
        std::vector<const char*> args;
        const char* replay;
        const char* problem;
        const char* challenge = "";
        bool mute = false;
        const char* board = "";
    } cases[] = {
        {{}, "", ""},
        {{"friends.rep"}, "friends.rep", ""},
        {{"some/folder/any name"}, "some/folder/any name", ""},
        {{"-"}, "-", ""},
        {{"--", "-odd.rep"}, "-odd.rep", ""},
        {{"--", "--"}, "--", ""},
        {{"-odd.rep"}, "", "unknown option -odd.rep"},
        {{"--scale", "2", "a.rep", "--fullscreen"}, "a.rep", ""},
        {{"a.rep", "--scale", "0"}, "a.rep", "--scale needs a whole number from 1 to 16"},
        {{"--fast", "a.rep"}, "", "unknown option --fast"},
        {{"a.rep", "b.rep"}, "a.rep", "more than one file"},
        {{""}, "", "an empty file name"},
        {{"--challenge", "best.rep"}, "", "", "best.rep"},
        {{"--mute", "--challenge=-odd.rep"}, "", "", "-odd.rep", true},
        {{"--challenge", "a.rep", "b.rep"}, "", "more than one file", "a.rep"},
        {{"a.rep", "--challenge", "b.rep"}, "a.rep", "more than one file"},
        {{"--challenge"}, "", "--challenge needs a replay file, or a run's address on a scoreboard"},
        {{"--mute"}, "", "", "", true},
        {{"--scale=3", "a.rep"}, "a.rep", ""},
        {{"--scale="}, "", "--scale needs a whole number from 1 to 16"},
        {{"--scale"}, "", "--scale needs a whole number from 1 to 16"},
        {{"--fullscreen=yes"}, "", "unknown option --fullscreen=yes"},
        {{"--scalefree"}, "", "unknown option --scalefree"},
        {{"--mute=yes"}, "", "unknown option --mute=yes"},
        {{"--board", "http://127.0.0.1:8080"}, "", "", "", false, "http://127.0.0.1:8080"},
        {{"--board=https://board.example.org", "a.rep"}, "a.rep", "", "", false, "https://board.example.org"},
        {{"--board", "board.example.org"}, "", "--board needs an http:// or https:// address"},
        {{"--board"}, "", "--board needs an http:// or https:// address"},
        {{"--challenge", "http://127.0.0.1:8080/runs/3.rep"}, "", "", "http://127.0.0.1:8080/runs/3.rep"},
    };
    for (const auto& c : cases) {
        // parse_options takes argv as main does, with the program's name first, so "discs" goes
        // before the row's own arguments.
        std::vector<const char*> argv{"discs"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options options;
        std::string problem;
        // An empty problem stands for success, so the row's text alone decides the expected
        // result.
        EXPECT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), options, problem), !*c.problem);
        std::string given = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(options.replay, c.replay) << given;
        EXPECT_EQ(problem, c.problem) << given;
        EXPECT_EQ(options.challenge, c.challenge) << given;
        EXPECT_EQ(options.mute, c.mute) << given;
        EXPECT_EQ(options.board, c.board) << given;
    }
}

// --board none forgets the remembered board; an address longer than any
// board's is refused before it could make the settings unreadable.
TEST(CommandLine, TheBoardForgottenAndAnAddressTooLong)
{
    for (const std::string& address : {std::string("http://") + std::string(MAX_BOARD_URL - 7, 'a'),
                                       std::string("http://") + std::string(MAX_BOARD_URL - 6, 'a'),
                                       std::string("http://") + std::string(5000, 'a')}) {
        const char* argv[] = {"discs", "--board", address.c_str()};
        Options options;
        std::string problem;
        const bool fits = address.size() <= MAX_BOARD_URL;
        EXPECT_EQ(parse_options(3, argv, options, problem), fits) << address.size();
        EXPECT_EQ(problem, fits ? "" : "--board takes an address of at most 2000 characters") << address.size();
    }
    // The later --board wins: none clears the address given before it and sets forget_board.
    const char* argv[] = {"discs", "--board", "http://127.0.0.1:8080", "--board", "none"};
    Options options;
    std::string problem;
    ASSERT_TRUE(parse_options(5, argv, options, problem)) << problem;
    EXPECT_TRUE(options.forget_board);
    EXPECT_EQ(options.board, "");
}

} // namespace
