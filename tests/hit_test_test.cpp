// The hit test in whole numbers, with each disc's hit box made once, must
// give what the game's hit test in floating point always gave, and the
// frame's step over all discs at once what Circle's steps give one disc at
// a time, for every disc of every game: a replay's result rests on both.

#include <gtest/gtest.h>
#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "endless_playback.h"
#include "random_games.h"
#include "rules/engine.h"

namespace {

// The game's hit test as it was first written: boxes shrunk to size * 0.8
// in double, worked out again on every call.
int shrunk_in_double(int size)
{
    return static_cast<int>(size * 0.8);
}

int hit_in_double(const Circle& disc, int x1, int y1, int size)
{
    int mouseSize = shrunk_in_double(size);
    int cirSize = shrunk_in_double(disc.size());
    int offset1 = wrap_sub(disc.size(), cirSize) / 2;
    int offset2 = wrap_sub(size, mouseSize) / 2;
    int left1 = wrap_add(disc.getLeft(), offset1);
    int right1 = wrap_sub(disc.getRight(), offset1);
    int top1 = wrap_add(disc.getTop(), offset1);
    int bottom1 = wrap_sub(disc.getBottom(), offset1);
    int left2 = wrap_add(x1, offset2);
    int right2 = wrap_add(left2, mouseSize);
    int top2 = wrap_add(y1, offset2);
    int bottom2 = wrap_add(top2, mouseSize);
    if (right1 < left2 || left1 > right2 || bottom1 < top2 || top1 > bottom2)
        return 0;
    return 1;
}

// The sizes where rounding could part the two ways, if anywhere: around
// zero, around every power of two and its multiples of five, and at both
// ends of int.
TEST(HitTest, ShrunkSideAsInDouble)
{
    constexpr int64_t NEAR = 1 << 16;
    std::vector<std::pair<int64_t, int64_t>> ranges = {
        {-NEAR, NEAR}, {INT_MIN, int64_t{INT_MIN} + NEAR}, {int64_t{INT_MAX} - NEAR, INT_MAX}};
    for (int bit = 17; bit < 31; ++bit)
        for (int64_t around : {int64_t{1} << bit, -(int64_t{1} << bit), (int64_t{1} << bit) / 5 * 5})
            ranges.push_back({around - NEAR, around + NEAR});
    for (auto [low, high] : ranges) {
        int parted = 0;
        for (int64_t size = low; size <= high; ++size)
            parted += hit_side(static_cast<int>(size)) != shrunk_in_double(static_cast<int>(size));
        EXPECT_EQ(parted, 0) << "sizes " << low << " to " << high;
    }
}

// Pointers just inside and just outside each side of a disc's hit box,
// where an off-by-one would show, besides the game's own pointer.
constexpr int NEAR_EDGES[] = {-POINTER_SIZE + 1, -POINTER_SIZE + 2, -POINTER_SIZE + 3};
constexpr int FAR_EDGES[] = {-4, -3, -2, -1};
constexpr int PROBES = 1 + 2 * (std::size(NEAR_EDGES) + std::size(FAR_EDGES));

std::array<std::pair<int, int>, PROBES> probes(const Circle& disc, int x, int y)
{
    std::array<std::pair<int, int>, PROBES> at;
    int next = 0;
    at[next++] = {x, y};
    int middle_y = wrap_add(disc.getTop(), disc.size() / 2);
    int middle_x = wrap_add(disc.getLeft(), disc.size() / 2);
    for (int edge : NEAR_EDGES) {
        at[next++] = {wrap_add(disc.getLeft(), edge), middle_y};
        at[next++] = {middle_x, wrap_add(disc.getTop(), edge)};
    }
    for (int edge : FAR_EDGES) {
        at[next++] = {wrap_add(disc.getRight(), edge), middle_y};
        at[next++] = {middle_x, wrap_add(disc.getBottom(), edge)};
    }
    return at;
}

// The frame's step as the game first wrote it, one disc after another,
// each by Circle's own steps: what the step over all discs at once must
// give, disc for disc. Returns the hits; moved is the discs it moved.
int step_one_by_one(Circle* discs, int count, int x, int y, int& moved)
{
    int hits = 0;
    for (moved = 0; moved < count; ++moved) {
        Circle& circle = discs[moved];
        circle.update();
        if (!circle.known_kind())
            break;
        if (circle.getLeft() < 0 || circle.getRight() > SCREEN_WIDTH)
            circle.collide(COLLIDE_HORIZONTAL);
        if (circle.getTop() < 0 || circle.getBottom() > SCREEN_HEIGHT)
            circle.collide(COLLIDE_VERTICAL);
        circle.lean(x, y);
        hits += circle.testCollide(x, y, POINTER_SIZE);
    }
    return hits;
}

bool same_disc(const Circle& a, const Circle& b)
{
    return a.getLeft() == b.getLeft() && a.getTop() == b.getTop() && a.shown_x() == b.shown_x() &&
           a.shown_y() == b.shown_y() && a.size() == b.size() && a.kind() == b.kind();
}

// Plays the playback to its end, comparing on every disc the frame moved,
// where the frame's own test saw it, the two hit tests, and the frame's
// step with the one disc at a time, disc for disc and hit for hit.
int compare_through(Engine& rules, const std::string& what)
{
    int compared = 0;
    int differing = 0;
    int stepped_apart = 0;
    std::vector<Circle> one_by_one;
    const auto join = [&]() {
        for (int slot = static_cast<int>(one_by_one.size()); slot < rules.getNumCircles(); ++slot) {
            const int* row = rules.getRecording().replay_circles[slot];
            one_by_one.emplace_back(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL], row[CIR_Y_VEL]);
        }
    };
    join();
    while (rules.game_running()) {
        const int hits_before = rules.getGameOver();
        const int discs = rules.getNumCircles();
        rules.tick({});
        int moved = 0;
        const int hits = step_one_by_one(one_by_one.data(), discs, rules.getCurrentX(), rules.getCurrentY(), moved);
        stepped_apart += hits != rules.getGameOver() - hits_before || moved != rules.shown_circles();
        for (int slot = 0; slot < discs; ++slot)
            stepped_apart += !same_disc(one_by_one[slot], rules.getCircle(slot));
        join();
        for (int slot = 0; slot < rules.shown_circles(); ++slot) {
            const Circle disc = rules.getCircle(slot);
            for (auto [x, y] : probes(disc, rules.getCurrentX(), rules.getCurrentY())) {
                differing += disc.testCollide(x, y, POINTER_SIZE) != hit_in_double(disc, x, y, POINTER_SIZE);
                ++compared;
            }
        }
    }
    EXPECT_EQ(differing, 0) << what << ", frame " << rules.getScore();
    EXPECT_EQ(stepped_apart, 0) << what << ", frame " << rules.getScore();
    return compared;
}

void compare_playback(const std::vector<unsigned char>& bytes, const std::string& what)
{
    auto rules = std::make_unique<Engine>();
    ReplayRead read;
    if (!rules->load_replay(bytes, read))
        return;
    rules->play_back();
    compare_through(*rules, what);
}

TEST(HitTest, AsInDoubleOverEveryFileTheFuzzersKept)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DISCS_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        compare_playback({std::istreambuf_iterator<char>(in), {}}, entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0);
}

// Games as a player plays them, played back from their recordings: the
// playback is the very game, frame for frame.
TEST(HitTest, AsInDoubleOverRandomGames)
{
    constexpr unsigned GAMES = 40;
    std::vector<std::vector<unsigned char>> games = random_games(GAMES);
    for (std::size_t game = 0; game < games.size(); ++game)
        compare_playback(games[game], "game of seed " + std::to_string(game + 1));
}

TEST(HitTest, AsInDoubleOverTheLongestGame)
{
    const std::unique_ptr<Recording> longest = endless_recording();
    longest->replay_circles[0][AI_TYPE] = AI_CHASER;
    auto rules = std::make_unique<Engine>();
    rules->load_recording(*longest);
    rules->play_back();
    int compared = compare_through(*rules, "the longest game");
    EXPECT_EQ(rules->getScore(), RECORDED_FRAMES);
    EXPECT_GT(compared, RECORDED_FRAMES * MAX_CIRCLES / 2);
}

} // namespace
