/*
 * Reads the remembered scale and board from a small name=value file and writes them back. Loading
 * never fails for the caller: whatever is wrong with the file is told in a notice and the defaults
 * are used. Storing builds the whole text anew and replaces the file, so comments and unknown
 * names a player added do not survive it.
 */
#include "Settings.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "Options.h"
#include "platform/board_client.h"
#include "platform/fatal.h"
#include "platform/safe_file.h"
#include "platform/scaling.h"

namespace {

constexpr const char* HEADING = "# Discs remembers these between runs.";
constexpr const char* SCALE_NAME = "scale";
constexpr const char* BOARD_NAME = "board";
constexpr char COMMENT = '#';
constexpr char SEPARATOR = '=';
constexpr const char* BLANKS = " \t\r";
// Far more than the file ever holds; a larger one is not a settings file.
constexpr std::size_t MAX_SETTINGS_BYTES = 4096;

std::string trimmed(const std::string& text)
{
    // BLANKS holds the carriage return too, so a file with Windows line ends reads the same: "
    // scale = 3" with a return at its end becomes "scale = 3". A line of blanks alone becomes
    // empty.
    const std::size_t first = text.find_first_not_of(BLANKS);
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

void say_ignored(const std::string& path, const std::string& why)
{
    notice(("The settings in " + path + " are ignored: " + why).c_str());
}

} // namespace

bool parse_settings(const std::string& text, Settings& settings, std::string& error)
{
    Settings parsed;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == COMMENT)
            continue;
        // The first separator splits the line, so an address may itself contain "=".
        const std::size_t separator = line.find(SEPARATOR);
        if (separator == std::string::npos) {
            error = "line " + std::to_string(number) + " is not name=value";
            return false;
        }
        const std::string name = trimmed(line.substr(0, separator));
        const std::string value = trimmed(line.substr(separator + 1));
        // The test also does the storing: parse_scale() writes parsed.scale when the value is
        // good. A name that is neither scale nor board is passed over without an error, and of
        // repeated names the last one counts.
        if (name == SCALE_NAME && !parse_scale(value, parsed.scale)) {
            error = "line " + std::to_string(number) + ": the scale is no whole number from 1 to " +
                    std::to_string(MAX_WINDOW_SCALE);
            return false;
        }
        if (name == BOARD_NAME && !valid_board_url(value)) {
            error = "line " + std::to_string(number) + ": the board's address is no http:// or https:// address";
            return false;
        }
        if (name == BOARD_NAME)
            parsed.board = value;
    }
    settings = parsed;
    return true;
}

std::string format_settings(const Settings& settings)
{
    std::string text = std::string(HEADING) + "\n";
    // Defaults are left out because the file has no way to say them: parse_scale() takes nothing
    // below 1, so a written FITTING_SCALE would make the next load reject the whole file.
    if (settings.scale != FITTING_SCALE)
        text += std::string(SCALE_NAME) + SEPARATOR + std::to_string(settings.scale) + "\n";
    if (!settings.board.empty())
        text += std::string(BOARD_NAME) + SEPARATOR + settings.board + "\n";
    return text;
}

Settings load_settings(const DataFolder& folder)
{
    Settings settings;
    const std::string path = folder.file(SETTINGS_FILE);
    // With an error code exists() reports trouble by returning false instead of throwing. A file
    // that is not there is the normal first run and gives the defaults without a notice.
    std::error_code missing;
    if (folder.path.empty() || !std::filesystem::exists(path, missing))
        return settings;
    std::vector<unsigned char> bytes;
    // One byte more than the limit is asked for, so that 4097 bytes read show a file that is too
    // large, while one of exactly 4096 is still accepted.
    if (!read_plain_file(path.c_str(), MAX_SETTINGS_BYTES + 1, bytes)) {
        say_ignored(path, "it cannot be read");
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
    const std::string path = folder.file(SETTINGS_FILE);
    // The folder is asked first, so nothing is written into an unusable one, and its own problem
    // then becomes the reason given.
    if (folder.usable() && replace_file(path.c_str(), std::vector<unsigned char>(text.begin(), text.end())))
        return true;
    const std::string why = folder.usable() ? path + " could not be replaced" : folder.problem;
    notice(("The settings are not stored (" + why + "); they hold for this run only.").c_str());
    return false;
}
