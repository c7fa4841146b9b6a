#include <gtest/gtest.h>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rules/engine.h"
#include "rules/replay_check.h"

namespace {

constexpr int IDLE_ROW[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 560, 20, 20, 0, 0};
// A disc still in the top-left corner, where a pointer without a position
// sits.
constexpr int CORNER_ROW[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 0, 0, 30, 0, 0};
// A chaser on the pointer's first position.
constexpr int CATCHING_ROW[CIRCLE_VALS_COUNT] = {AI_CHASER, 100, 100, 20, 0, 0};
constexpr int UNKNOWN_KIND = 2;

struct ReplayFixture {
    int stored_score;
    // Bytes of pointer positions held: the entries the file keeps.
    int held_entries;
    const int* row0 = IDLE_ROW;
    // A row of unknown kind, or -1.
    int unknown_row = -1;
    int px = 300, py = 300;
};

std::vector<unsigned char> replay_bytes(const ReplayFixture& fixture)
{
    auto recording = std::make_unique<Recording>();
    for (auto& row : recording->replay_circles)
        std::copy(std::begin(IDLE_ROW), std::end(IDLE_ROW), row);
    std::copy(fixture.row0, fixture.row0 + CIRCLE_VALS_COUNT, recording->replay_circles[0]);
    if (fixture.unknown_row >= 0)
        recording->replay_circles[fixture.unknown_row][AI_TYPE] = UNKNOWN_KIND;
    for (auto& entry : recording->replay_player) {
        entry[ENTRY_X] = fixture.px;
        entry[ENTRY_Y] = fixture.py;
    }
    std::vector<unsigned char> bytes = encode_replay(fixture.stored_score, *recording);
    bytes.resize(std::min(bytes.size(), REPLAY_ENTRIES_OFFSET + std::size_t{REPLAY_ENTRY_BYTES} * fixture.held_entries));
    return bytes;
}

struct VerdictCase {
    const char* what;
    std::vector<unsigned char> bytes;
    ReplayCheck::Outcome outcome;
    int trusted;
    bool verified;
    // Where the whole playback ends, as verify says.
    int whole_frames;
    bool frames_untrusted;
};

using Outcome = ReplayCheck::Outcome;

std::vector<VerdictCase> verdict_cases()
{
    return {
        {"no bytes", {}, Outcome::NO_GAME, 0, true, 0, false},
        {"less than a score", {1, 2, 3}, Outcome::NO_GAME, 0, true, 0, false},
        {"caught in its first frame, as stored", replay_bytes({1, 6, CATCHING_ROW, -1, 100, 100}), Outcome::PLAYED, 1,
         true, 1, false},
        {"stored higher than it plays back to", replay_bytes({50, 55, CATCHING_ROW, -1, 100, 100}), Outcome::PLAYED,
         1, false, 1, false},
        // Its 5 positions keep the pointer clear; in the 6th frame the
        // pointer, with no position, meets the corner disc.
        {"a score of 6 with positions for 5 frames", replay_bytes({6, 5, CORNER_ROW}), Outcome::PLAYED, 5, false, 6,
         true},
        {"a game longer than the recording", replay_bytes({INT_MAX, RECORDED_FRAMES}), Outcome::PLAYED,
         RECORDED_FRAMES, false, RECORDED_FRAMES, false},
        {"an unknown first disc, no positions", replay_bytes({10, 0, IDLE_ROW, 0}), Outcome::UNKNOWN_KIND, 0, false,
         0, false},
        {"an unknown disc joining after the positions run out", replay_bytes({1000, 10, IDLE_ROW, 3}),
         Outcome::UNKNOWN_KIND, 0, false, 3 * LEVEL_FRAMES, false},
        {"an unknown disc that never joins: caught first", replay_bytes({1000, 10, CORNER_ROW, 3}), Outcome::PLAYED,
         10, false, 11, true},
    };
}

TEST(ReplayVerdict, TrustsOnlyTheFramesTheFileHolds)
{
    for (const VerdictCase& c : verdict_cases()) {
        ReplayCheck verdict = check_replay(c.bytes);
        ReplayCheck whole = check_replay(c.bytes, CheckExtent::WHOLE_PLAYBACK);
        for (const ReplayCheck& check : {verdict, whole}) {
            EXPECT_EQ(check.outcome, c.outcome) << c.what;
            EXPECT_EQ(check.trusted_score(), c.trusted) << c.what;
            EXPECT_EQ(check.verified(), c.verified) << c.what;
        }
        EXPECT_EQ(whole.frames, c.whole_frames) << c.what;
        EXPECT_EQ(!whole.untrusted_frames().empty(), c.frames_untrusted) << c.what;
        EXPECT_LE(verdict.frames, whole.frames) << c.what;
    }
}

// The verdict stops early; it must come to what the whole playback comes to
// on every file the fuzzers have kept.
TEST(ReplayVerdict, SameAsTheWholePlaybackOnTheFuzzCorpus)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DISCS_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        ReplayCheck verdict = check_replay(bytes);
        ReplayCheck whole = check_replay(bytes, CheckExtent::WHOLE_PLAYBACK);
        EXPECT_EQ(verdict.outcome, whole.outcome) << entry.path();
        EXPECT_EQ(verdict.trusted_score(), whole.trusted_score()) << entry.path();
        EXPECT_EQ(verdict.problem(), whole.problem()) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

// As a server checks the files sent to it: many at once, each as it would
// be checked alone.
TEST(ReplayVerdict, ChecksAtOnceOnManyThreadsAgreeWithOneAlone)
{
    constexpr int THREADS = 4;
    const std::vector<VerdictCase> cases = verdict_cases();
    std::vector<std::vector<int>> trusted(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&cases, &result = trusted[t]] {
            for (const VerdictCase& c : cases)
                result.push_back(check_replay(c.bytes, CheckExtent::WHOLE_PLAYBACK).trusted_score());
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<int>& result : trusted)
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(result[i], cases[i].trusted) << cases[i].what;
}

} // namespace
