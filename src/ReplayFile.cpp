/*
 * Joins the replay format's encoding and decoding to the disk.
 */
#include "ReplayFile.h"

#include "platform/safe_file.h"

std::vector<unsigned char> read_replay_bytes(const char* path)
{
    // A file that cannot be read gives the same empty bytes as an empty one, so callers leave it
    // to the decoder to turn both down.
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

int read_stored_score(const char* path)
{
    // Only the leading field is asked for, so the score is had without loading the recording.
    std::vector<unsigned char> bytes;
    if (!read_plain_file(path, REPLAY_FIELD_BYTES, bytes))
        return 0;
    return decode_stored_score(bytes);
}

bool store_replay_file(const char* path, int score, const Recording& recording)
{
    return replace_file(path, encode_replay(score, recording));
}
