#ifndef DISCS_TESTS_RANDOM_GAMES_H
#define DISCS_TESTS_RANDOM_GAMES_H

// Replay files of games as a player plays them: the pointer kept away from
// the chaser, wandering at random, so that games last some levels (from a
// few dozen frames to a few thousand), each game from a seed of its own.

#include <memory>
#include <random>
#include <vector>

#include "rules/engine.h"
#include "rules/replay_format.h"

inline std::vector<std::vector<unsigned char>> random_games(unsigned count)
{
    constexpr int MAX_STEP = 12;
    std::vector<std::vector<unsigned char>> games;
    for (unsigned seed = 1; seed <= count; ++seed) {
        std::minstd_rand random(seed);
        std::uniform_int_distribution<int> jitter(-MAX_STEP, MAX_STEP);
        auto rules = std::make_unique<Engine>([&random] { return static_cast<unsigned>(random()); });
        rules->play_game();
        auto away = [&](int pointer, int chaser) { return (pointer < chaser ? -MAX_STEP : MAX_STEP) + jitter(random); };
        while (rules->game_running()) {
            const Circle chaser = rules->getCircle(0);
            rules->tick({away(rules->getCurrentX(), chaser.getLeft()), away(rules->getCurrentY(), chaser.getTop())});
        }
        games.push_back(encode_replay(rules->getScore(), rules->getRecording()));
    }
    return games;
}

#endif
