#ifndef DISCS_RULES_REPLAY_FORMAT_H
#define DISCS_RULES_REPLAY_FORMAT_H

// The replay file, the game's one file format, and its only owner: every
// program and test that reads or writes one goes through here (the Python
// tests through `game_facts`, which prints these facts). Bytes only: the
// files on disk are files/replay_file.h's.
//
// A file has no header. Every field is a signed 32-bit little-endian
// integer, one after the other:
//
//   offset 0     the stored score S: the frames the game lasted
//   offset 4     100 disc rows of 6 fields (kind, x, y, size, x and y
//                velocity), the disc the game starts with first; row r joins
//                at frame 200 * r
//   offset 2404  S + 5 pointer entries (x, y), one a frame from frame 0; the
//                last five were never played and hold what the recording
//                held there
//
// So a file of score S holds 2404 + 8 * (S + 5) bytes. Reading takes at most
// the 19,900 entries the recording holds and only whole fields the file has;
// what a short file lacks stays zero, so a file plays the same wherever it is
// read.

#include <cstddef>
#include <vector>

constexpr int MAX_CIRCLES = 100;
constexpr int RECORDED_FRAMES = 19900;

enum CIRCLE_VALS { AI_TYPE, CIR_X, CIR_Y, CIR_SIZE, CIR_X_VEL, CIR_Y_VEL, CIRCLE_VALS_COUNT };
enum ENTRY_VALS { ENTRY_X, ENTRY_Y, ENTRY_VALS_COUNT };

// The start values of every disc and the pointer position of every frame.
struct Recording {
    int replay_circles[MAX_CIRCLES][CIRCLE_VALS_COUNT] = {};
    int replay_player[RECORDED_FRAMES][ENTRY_VALS_COUNT] = {};
};

constexpr int REPLAY_FIELD_BYTES = 4;
// A field's bytes, least significant first, by the name the test scripts'
// byte conversions take.
constexpr const char* REPLAY_BYTE_ORDER = "little";
constexpr int REPLAY_TRAILING_ENTRIES = 5;
// The longest game a file can hold every position of, with its trailing
// entries: a longer one could never play back to its score.
constexpr int LONGEST_STORED_GAME = RECORDED_FRAMES - REPLAY_TRAILING_ENTRIES;
constexpr int REPLAY_ROW_BYTES = REPLAY_FIELD_BYTES * CIRCLE_VALS_COUNT;
constexpr int REPLAY_ENTRY_BYTES = REPLAY_FIELD_BYTES * ENTRY_VALS_COUNT;
constexpr int REPLAY_ROWS_OFFSET = REPLAY_FIELD_BYTES;
constexpr int REPLAY_ENTRIES_OFFSET = REPLAY_ROWS_OFFSET + REPLAY_ROW_BYTES * MAX_CIRCLES;
// The largest file that means anything: every entry the recording holds.
constexpr std::size_t MAX_REPLAY_BYTES = REPLAY_ENTRIES_OFFSET + std::size_t{REPLAY_ENTRY_BYTES} * RECORDED_FRAMES;

// The entries a file of stored score S carries and reading takes: S + 5,
// bounded by 0 and the recording's size (S + 5 may not fit in 32 bits).
int replay_entries_for_score(int stored_score);

// The entries a file of the size holds of those its stored score calls for.
long long replay_entries_held(int stored_score, long long size);

// A file's bytes for a game of the given score.
std::vector<unsigned char> encode_replay(int score, const Recording& recording);

// What reading a file took from it: its stored score, and the pointer
// entries it holds of those the score calls for, so that frames 0 to
// entries - 1 play from the file's own positions and any later frame from
// the cleared recording's zeros.
struct ReplayRead {
    int stored_score = 0;
    int entries = 0;
};

// Whether the bytes hold a game at all: at least the stored score.
bool holds_a_game(std::size_t size);

// A file's bytes into a cleared recording. False, with the recording
// cleared and nothing read, when the bytes hold no game.
bool decode_replay(const std::vector<unsigned char>& bytes, Recording& recording, ReplayRead& read);

// A file's stored score from its first bytes; 0 when they hold no game.
int decode_stored_score(const std::vector<unsigned char>& bytes);

// What is said of a file that holds no game.
constexpr const char* NO_GAME_PROBLEM = "cannot be opened or holds no game";

#endif
