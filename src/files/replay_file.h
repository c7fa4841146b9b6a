#ifndef DISCS_FILES_REPLAY_FILE_H
#define DISCS_FILES_REPLAY_FILE_H

// Replay files on disk, in the format of rules/replay_format.h. A file that
// cannot be opened, is no plain file or holds fewer than REPLAY_FIELD_BYTES
// bytes holds no game.

#include <memory>
#include <string>
#include <vector>

#include "system/safe_file.h"
#include "rules/replay_check.h"
#include "rules/replay_format.h"

// A file's bytes, as many as a replay can mean (MAX_REPLAY_BYTES); empty
// when it cannot be opened or is no plain file.
std::vector<unsigned char> read_replay_bytes(const char* path);
// The verdict on a file (rules/replay_check.h).
ReplayCheck check_replay_file(const char* path);
// Reads a file into a cleared recording; false when it holds no game.
bool load_replay_file(const char* path, Recording& recording, ReplayRead& read);
// A file's recording, read into a cleared one; null when it holds no game.
std::unique_ptr<Recording> read_recording_file(const char* path);
// A file's stored score; 0 when it holds no game.
int read_stored_score(const char* path);
// Why the file at path holds no game, in words for the player that follow
// its name: what stands there instead of a file (a folder, a FIFO, a
// device, a loop of links), "there is no such file", why it cannot be read,
// or "it is too short to hold a game".
std::string no_game_reason(const char* path);
// Why the file at path, checked so, cannot be played: as no_game_reason()
// says, or how its playback fails; empty when it can be played.
std::string replay_file_problem(const char* path, const ReplayCheck& check);
// What reads as a replay file: bytes that hold a game (rules/replay_plausibility.h).
extern const FileKind REPLAY_KIND;

// Replaces one of the game's own files of the kind, whole or not at all
// (replace_own_file()), saying on standard error what stood in its place
// and was moved aside; false, with errno saying why, when it is not
// replaced.
bool store_own_file(const std::string& path, const std::vector<unsigned char>& bytes, const FileKind& kind);

// Replaces a file, whole or not at all, with the game of the given score,
// as one of the game's own replays.
bool store_replay_file(const char* path, int score, const Recording& recording);

#endif
