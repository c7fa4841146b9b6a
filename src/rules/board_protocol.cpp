#include "rules/board_protocol.h"

#include <cstdio>

#include "rules/engine.h"

namespace {

// The bytes of the UTF-8 character that starts with this byte: 1 for
// anything that starts none, whose byte is a character of its own.
std::size_t character_bytes(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    return 1;
}

bool continues(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Where the character starting at `at` ends: its lead's length, as far as
// continuation bytes follow.
std::size_t character_end(const std::string& text, std::size_t at)
{
    const std::size_t most = at + character_bytes(static_cast<unsigned char>(text[at]));
    std::size_t end = at + 1;
    while (end < most && end < text.size() && continues(static_cast<unsigned char>(text[end])))
        ++end;
    return end;
}

} // namespace

int name_characters(const std::string& name)
{
    int characters = 0;
    for (std::size_t at = 0; at < name.size(); at = character_end(name, at))
        ++characters;
    return characters;
}

std::string cut_name(const std::string& name)
{
    std::size_t at = 0;
    for (int characters = 0; at < name.size() && characters < NAME_MAX_CHARACTERS; ++characters)
        at = character_end(name, at);
    return name.substr(0, at);
}

std::string run_page_path(long long id)
{
    return RUNS_PATH + std::to_string(id);
}

std::string run_replay_path(long long id)
{
    return run_page_path(id) + REPLAY_SUFFIX;
}

std::string run_video_path(long long id)
{
    return run_page_path(id) + VIDEO_SUFFIX;
}

std::string run_api_path(long long id)
{
    return std::string(RUNS_API_PATH) + "/" + std::to_string(id);
}

// What a signature covers: a heading of its own, so that a signature made
// for anything else is never one of a run, then the name and the file.
std::string signed_run(const std::string& name, const std::vector<unsigned char>& replay)
{
    return "discs-board run\n" + name + "\n" + std::string(replay.begin(), replay.end());
}

std::string score_as_time(int score, TimeShown shown)
{
    constexpr long long MS_PER_S = 1000;
    constexpr long long S_PER_MIN = 60;
    constexpr long long MS_PER_CS = 10;
    const long long ms = static_cast<long long>(score < 0 ? 0 : score) * FRAME_MS;
    char text[32];
    if (shown == TimeShown::SECONDS)
        std::snprintf(text, sizeof text, "%lld:%02lld", ms / (MS_PER_S * S_PER_MIN), ms / MS_PER_S % S_PER_MIN);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", ms / (MS_PER_S * S_PER_MIN), ms / MS_PER_S % S_PER_MIN,
                      ms % MS_PER_S / MS_PER_CS);
    return text;
}
