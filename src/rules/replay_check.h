#ifndef DISCS_RULES_REPLAY_CHECK_H
#define DISCS_RULES_REPLAY_CHECK_H

// The one verdict on a replay file: whether it plays back to its stored
// score. A file is played by the rules alone, on a fresh Engine, from its
// bytes (a file on disk, or bytes a server was sent), and no frame the file
// holds no pointer position for is trusted: a file's trusted score is what
// it plays back to on its own positions, and it is verified when that is
// its stored score. The menu, `discs FILE`, `discs-replay verify` and the
// store all judge a file by this.
//
// The verdict costs only the frames the file holds: once they are played,
// the rest of the playback can no longer change the trusted score, so it is
// played on only where a disc of unknown kind waits in a row still to join,
// which would make the file unplayable were it to come into play.
//
// A check keeps nothing between calls and touches no shared state, so any
// number may run at once, on as many threads.

#include <string>
#include <vector>

// What the game says when a disc of unknown kind comes into play.
constexpr const char* UNKNOWN_KIND_FAULT = "Something has gone terrably awry.";

// What a replay file plays back to by the game's own rules.
struct ReplayCheck {
    enum class Outcome {
        // It cannot be opened or holds no score.
        NO_GAME,
        // A disc of unknown kind comes into play: the game cannot go on.
        UNKNOWN_KIND,
        PLAYED,
    };
    Outcome outcome = Outcome::NO_GAME;
    int stored_score = 0;
    // Frames played: the playback's score, or the frame in which the disc of
    // unknown kind came. The verdict's check stops once no later frame can
    // change it, never before the file's own positions run out.
    int frames = 0;
    // The pointer entries the file holds (ReplayRead).
    int entries = 0;
    // Why the file cannot be a game this game recorded
    // (rules/replay_plausibility.h); empty when it can be one.
    std::string implausible;
    // Why the file holds no game at all (held_no_game()), which is also
    // why it is implausible; empty when it holds one.
    std::string no_game;

    bool playable() const { return outcome == Outcome::PLAYED; }
    // The score the file shows by playing on its own pointer positions: the
    // one a new game must beat to replace it as the best. 0 when it cannot
    // be played.
    int trusted_score() const;
    // Whether its stored score is the one it plays back to.
    bool verified() const { return trusted_score() == stored_score; }
    // Whether a playback or a race of it is refused: it cannot be played,
    // or it cannot be a game this game recorded.
    bool refused() const { return !playable() || !implausible.empty(); }
    // Why it cannot be played, or is refused, for the player; empty when it
    // is neither.
    std::string problem() const;
    // What a window says of a refused file: that it holds no game, before
    // what its playback would do; else problem().
    std::string refusal() const;
    // Why the playback's frames are not all trusted: it outlasted the
    // file's positions. Empty when it did not.
    std::string untrusted_frames() const;
};

// Why a playback cannot go on, for the player: the disc of unknown kind
// that came into play in this frame.
std::string unknown_kind_problem(int frame);

// How far a check plays: as far as the verdict needs, or on to the end of
// the playback, for the score a playback in the window ends at.
enum class CheckExtent { VERDICT, WHOLE_PLAYBACK };

ReplayCheck check_replay(const std::vector<unsigned char>& bytes, CheckExtent extent = CheckExtent::VERDICT);

#endif
