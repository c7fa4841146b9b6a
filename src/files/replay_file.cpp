/*
 * Joins the plain-file reading and whole-file replacing of system/safe_file.h to the replay format
 * of rules/. Whole replays are read through read_replay_bytes(), which turns a failed read into no
 * bytes, so the decoders meet a missing file and an empty one alike. Writes go through
 * store_own_file(), which the score table's index shares.
 */
#include "files/replay_file.h"

#include <cerrno>

#include "rules/replay_plausibility.h"
#include "system/notice.h"
#include "system/safe_file.h"

const FileKind REPLAY_KIND{"a replay", MAX_REPLAY_BYTES,
                           [](const std::vector<unsigned char>& bytes) { return held_no_game(bytes).empty(); }};

std::vector<unsigned char> read_replay_bytes(const char* path)
{
    std::vector<unsigned char> bytes;
    if (!read_plain_file(path, MAX_REPLAY_BYTES, bytes))
        bytes.clear();
    return bytes;
}

ReplayCheck check_replay_file(const char* path)
{
    return check_replay(read_replay_bytes(path));
}

bool load_replay_file(const char* path, Recording& recording, ReplayRead& read)
{
    return decode_replay(read_replay_bytes(path), recording, read);
}

std::unique_ptr<Recording> read_recording_file(const char* path)
{
    auto recording = std::make_unique<Recording>();
    ReplayRead read;
    if (!load_replay_file(path, *recording, read))
        return nullptr;
    return recording;
}

std::string no_game_reason(const char* path)
{
    std::string problem = read_problem(path);
    if (!problem.empty())
        return problem;
    // Reached only when the file itself can be read, so its length alone picks the answer.
    return holds_a_game(read_replay_bytes(path).size()) ? NO_GAME_PROBLEM : "it is too short to hold a game";
}

std::string replay_file_problem(const char* path, const ReplayCheck& check)
{
    return check.outcome == ReplayCheck::Outcome::NO_GAME ? no_game_reason(path) : check.refusal();
}

int read_stored_score(const char* path)
{
    std::vector<unsigned char> bytes;
    // Asks for the leading fields only, so a long replay costs no more to look at than a short
    // one.
    if (!read_plain_file(path, REPLAY_FIELD_BYTES, bytes))
        return 0;
    return decode_stored_score(bytes);
}

bool store_own_file(const std::string& path, const std::vector<unsigned char>& bytes, const FileKind& kind)
{
    const OwnFileReplacement replacement = replace_own_file(path.c_str(), bytes, kind);
    // Kept before the notice is put together and printed, since either may change errno and
    // callers turn it into their message.
    const int why = errno;
    if (!replacement.moved_aside.empty())
        notice(moved_aside_notice(path, kind, replacement.moved_aside).c_str());
    errno = why;
    return replacement.replaced;
}

bool store_replay_file(const char* path, int score, const Recording& recording)
{
    return store_own_file(path, encode_replay(score, recording), REPLAY_KIND);
}
