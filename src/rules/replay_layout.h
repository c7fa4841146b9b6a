#ifndef DISCS_RULES_REPLAY_LAYOUT_H
#define DISCS_RULES_REPLAY_LAYOUT_H

// A replay file's layout (rules/replay_format.h) read with the rules' eyes:
// how many discs its game had. Apart from the format, which needs no rules.

// What `discs-replay info` tells of a file: its stored score and size, the
// entries it holds of those its score calls for, whether it holds them all,
// and the discs of its game.
struct ReplayLayout {
    int stored_score = 0;
    long long size = 0;
    long long entries = 0;
    bool complete = false;
    int discs = 0;
};
ReplayLayout replay_layout(int stored_score, long long size);

#endif
