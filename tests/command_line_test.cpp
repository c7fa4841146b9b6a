#include <gtest/gtest.h>
#include <vector>

#include "Options.h"

namespace {

TEST(GameOptions, AReplayFileOrWhatIsWrong)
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
        {{"--scale", "2", "a.rep", "--fullscreen"}, "a.rep", ""},
        {{"a.rep", "--scale", "0"}, "a.rep", "--scale needs a whole number from 1 to 16"},
        {{"--fast", "a.rep"}, "", "unknown option --fast"},
        {{"a.rep", "b.rep"}, "a.rep", "more than one file"},
        {{""}, "", "an empty file name"},
        {{"--scale=3", "a.rep"}, "a.rep", ""},
        {{"--scale="}, "", "--scale needs a whole number from 1 to 16"},
        {{"--scale"}, "", "--scale needs a whole number from 1 to 16"},
        {{"--fullscreen=yes"}, "", "unknown option --fullscreen=yes"},
        {{"--scalefree"}, "", "unknown option --scalefree"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"discs"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options options;
        std::string problem;
        EXPECT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), options, problem), !*c.problem);
        std::string given = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(options.replay, c.replay) << given;
        EXPECT_EQ(problem, c.problem) << given;
    }
}

} // namespace
