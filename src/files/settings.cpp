/*
 * Turns the player's remembered choices into name=value text and back, and loads and replaces the
 * one file that holds them. Reading goes through parse_settings(), which trims each line, hands
 * its name and value to setting_problem() and gives the result out only when the whole text reads.
 * Writing goes through format_settings(), which leaves out what still has its default. A failure
 * to read or store ends in a notice, and the caller goes on with the defaults or with what it has.
 */
#include "files/settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "files/replay_file.h"
#include "rules/board_protocol.h"
#include "system/notice.h"
#include "system/safe_file.h"

namespace {

constexpr const char* HEADING = "# Discs remembers these between runs.";
constexpr const char* SCALE_NAME = "scale";
constexpr const char* VOLUME_NAME = "music_volume";
constexpr const char* MUSIC_NAME = "music";
constexpr const char* MUSIC_ON = "on";
constexpr const char* MUSIC_OFF = "off";
constexpr const char* BOARD_NAME = "board";
constexpr const char* PLAYER_NAME = "board_name";
constexpr char COMMENT = '#';
constexpr char SEPARATOR = '=';
// The \r is here for files saved with CRLF line ends: getline() takes off the \n and leaves the \r
// on the line.
constexpr const char* BLANKS = " \t\r";
// Far more than the file ever holds; a larger one is not a settings file.
constexpr std::size_t MAX_SETTINGS_BYTES = 4096;

std::string trimmed(const std::string& text)
{
    // A text of blanks alone has no first character, and npos handed to substr() would throw. For
    // " a " the first and last are both at 1, so the length is 1 - 1 + 1 = 1.
    const std::size_t first = text.find_first_not_of(BLANKS);
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

void say_ignored(const std::string& path, const std::string& why)
{
    notice(("The settings in " + path + " are ignored: " + why).c_str());
}

bool parse_volume(const std::string& text, int& step)
{
    // No more than two digits reach stoi(), so it can neither throw nor overflow; a sign or a
    // blank inside is refused, and so is "007" for its length.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) > VOLUME_STEPS)
        return false;
    step = std::stoi(text);
    return true;
}

bool parse_music(const std::string& text, bool& muted)
{
    if (text != MUSIC_ON && text != MUSIC_OFF)
        return false;
    // The file says whether the music is on, the settings whether it is muted, so the sense is
    // turned round here.
    muted = text == MUSIC_OFF;
    return true;
}

// What is wrong with a setting this version knows; empty when it reads (or
// is one it does not know).
std::string setting_problem(const std::string& name, const std::string& value, Settings& settings)
{
    // Each name is tested together with its parser, so a value that reads falls through the other
    // tests to the empty answer at the end. An unknown name takes the same way.
    if (name == SCALE_NAME && !parse_scale(value, settings.scale))
        return "the scale is no whole number from 1 to " + std::to_string(MAX_WINDOW_SCALE);
    if (name == VOLUME_NAME && !parse_volume(value, settings.sound.volume_step))
        return "the music's volume is no whole number from 0 to " + std::to_string(VOLUME_STEPS);
    if (name == MUSIC_NAME && !parse_music(value, settings.sound.muted))
        return std::string("the music is neither ") + MUSIC_ON + " nor " + MUSIC_OFF;
    if (name == BOARD_NAME && !valid_board_url(value))
        return "the board's address is no http:// or https:// address";
    if (name == BOARD_NAME)
        settings.board = value;
    const int characters = name == PLAYER_NAME ? name_characters(value) : 0;
    if (name == PLAYER_NAME && (characters < 1 || characters > NAME_MAX_CHARACTERS))
        return "the name on the board is not 1 to " + std::to_string(NAME_MAX_CHARACTERS) + " characters";
    if (name == PLAYER_NAME)
        settings.board_name = value;
    return "";
}

// The check that SETTINGS_KIND carries: parse_settings() must take the whole text, and what it
// read is thrown away. An empty file passes, having no line at fault.
bool reads_as_settings(const std::vector<unsigned char>& bytes)
{
    Settings settings;
    std::string error;
    return parse_settings(std::string(bytes.begin(), bytes.end()), settings, error);
}

const FileKind SETTINGS_KIND{"a settings file", MAX_SETTINGS_BYTES, reads_as_settings};

} // namespace

DataFolder open_settings_folder(const DataFolder& data_folder, std::vector<std::string>& said)
{
    std::error_code missing;
    // With no settings file in the data folder there is nothing to move, so the folder is only
    // looked up. The error code keeps exists() from throwing, and an error counts as no file.
    if (!data_folder.usable() || !std::filesystem::exists(data_folder.file(SETTINGS_FILE), missing))
        return find_config_folder();
    const DataFolder folder = open_config_folder();
    if (!folder.usable())
        return data_folder;
    for (const std::string& line : carry_files_over(data_folder.path, folder, {{SETTINGS_FILE, nullptr}}))
        said.push_back(line);
    return folder;
}

bool parse_settings(const std::string& text, Settings& settings, std::string& error)
{
    Settings parsed;
    std::istringstream lines(text);
    std::string line;
    // Blank lines and remarks are counted too, so that the number in a message is the one an
    // editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == COMMENT)
            continue;
        // The first = splits the line, so board=a=b gives the name board and the value a=b.
        const std::size_t separator = line.find(SEPARATOR);
        if (separator == std::string::npos) {
            error = "line " + std::to_string(number) + " is not name=value";
            return false;
        }
        const std::string problem =
            setting_problem(trimmed(line.substr(0, separator)), trimmed(line.substr(separator + 1)), parsed);
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    settings = parsed;
    return true;
}

std::string format_settings(const Settings& settings)
{
    std::string text = std::string(HEADING) + "\n";
    if (settings.scale != FITTING_SCALE)
        text += std::string(SCALE_NAME) + SEPARATOR + std::to_string(settings.scale) + "\n";
    // Volume and mute are written as a pair once the sound differs from its default. The
    // std::string comes first because a const char* plus a char would move the pointer and join
    // nothing.
    if (!(settings.sound == SoundControl{}))
        text += std::string(VOLUME_NAME) + SEPARATOR + std::to_string(settings.sound.volume_step) + "\n" +
                MUSIC_NAME + SEPARATOR + (settings.sound.muted ? MUSIC_OFF : MUSIC_ON) + "\n";
    if (!settings.board.empty())
        text += std::string(BOARD_NAME) + SEPARATOR + settings.board + "\n";
    if (!settings.board_name.empty())
        text += std::string(PLAYER_NAME) + SEPARATOR + settings.board_name + "\n";
    return text;
}

Settings load_settings(const DataFolder& folder)
{
    Settings settings;
    const std::string path = folder.file(SETTINGS_FILE);
    // Only a file that is not there at all (or a link to one not there
    // yet) goes unsaid; a loop of links is an error of exists().
    std::error_code unknown;
    if (folder.path.empty() || (!std::filesystem::exists(path, unknown) && !unknown))
        return settings;
    std::vector<unsigned char> bytes;
    // One byte over the limit is asked for, so that a file of 4097 bytes or more can be told from
    // one of exactly 4096, which is still taken.
    if (!read_plain_file(path.c_str(), MAX_SETTINGS_BYTES + 1, bytes)) {
        say_ignored(path, read_problem(path.c_str()));
        return settings;
    }
    if (bytes.size() > MAX_SETTINGS_BYTES) {
        say_ignored(path, "it is too large to be a settings file");
        return settings;
    }
    std::string error;
    if (!parse_settings(std::string(bytes.begin(), bytes.end()), settings, error))
        say_ignored(path, error);
    return settings;
}

bool store_settings(const DataFolder& folder, const Settings& settings)
{
    const std::string text = format_settings(settings);
    // Made only once something is stored in it, so that a player who never
    // chose a setting gets no folder.
    const DataFolder made = folder.usable() ? open_data_folder(folder.path) : folder;
    const std::string path = made.file(SETTINGS_FILE);
    if (made.usable() && store_own_file(path, std::vector<unsigned char>(text.begin(), text.end()), SETTINGS_KIND))
        return true;
    // The reason comes from errno as store_own_file() left it, so no other system call belongs
    // between the two. A folder that cannot be used brings its own reason.
    const std::string why = made.usable() ? path + " could not be replaced: " + std::strerror(errno) : made.problem;
    notice(("The settings are not stored (" + why + "); they hold for this run only.").c_str());
    return false;
}
