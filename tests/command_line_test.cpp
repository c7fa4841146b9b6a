#include <gtest/gtest.h>
#include <vector>

#include "CommandLine.h"

namespace {

TEST(GameCommandLine, AReplayFileOrWhatIsWrong)
{
    struct {
        std::vector<const char*> args;
        const char* replay;
        const char* problem;
    } cases[] = {
        {{}, "", ""},
        {{"friends.rep"}, "friends.rep", ""},
        {{"some/folder/any name"}, "some/folder/any name", ""},
        {{"-"}, "-", ""},
        {{"--", "-odd.rep"}, "-odd.rep", ""},
        {{"--", "--"}, "--", ""},
        {{"-odd.rep"}, "", "unknown option -odd.rep"},
        {{"--fast", "a.rep"}, "", "unknown option --fast"},
        {{"a.rep", "b.rep"}, "a.rep", "more than one file"},
        {{""}, "", "an empty file name"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"discs"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        GameCommandLine line = parse_game_command_line(static_cast<int>(argv.size()), argv.data());
        std::string given = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.replay, c.replay) << given;
        EXPECT_EQ(line.problem, c.problem) << given;
    }
}

} // namespace
