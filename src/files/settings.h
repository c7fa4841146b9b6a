#ifndef DISCS_FILES_SETTINGS_H
#define DISCS_FILES_SETTINGS_H

// What the game remembers of the player's choices between runs: a small
// text file in the player's settings folder (system/data_folder.h),
//
//   # Discs remembers these between runs.
//   scale=2
//   music_volume=4
//   music=off
//   board=https://board.example.org
//   board_name=alice
//
// one name=value a line. Blank lines and lines beginning with # say
// nothing, and names this version does not know are passed over so that a
// later version's file still reads. A file that says something else is
// damaged: it is ignored, with a message, and never stops the game.

#include <string>
#include <vector>

#include "files/player_choices.h"
#include "system/data_folder.h"

constexpr const char* SETTINGS_FILE = "settings.txt";

struct Settings {
    // The window's scale; FITTING_SCALE when the player has not chosen one.
    int scale = FITTING_SCALE;
    // The music's volume step and mute, as the player last left them.
    SoundControl sound;
    // The scoreboard's address (http:// or https://); empty for none.
    std::string board;
    // The name the player sends runs under, once a board has taken it; empty
    // until then (an older version's file has none).
    std::string board_name;
};

// The settings' folder, into which a settings file that older versions kept
// in the data folder is moved once (carry_files_over(), whose lines for the
// player are added to said). Where the settings' folder cannot be had, the
// data folder keeps serving.
DataFolder open_settings_folder(const DataFolder& data_folder, std::vector<std::string>& said);

// The settings a file's text holds; false, with error saying what is wrong
// and where, when the text is damaged.
bool parse_settings(const std::string& text, Settings& settings, std::string& error);
std::string format_settings(const Settings& settings);

// The settings stored in the folder; the defaults when there is no
// file, and when it is damaged or cannot be read (said on standard error).
Settings load_settings(const DataFolder& folder);

// Replaces the folder's settings file, whole or not at all; when it cannot,
// says so on standard error and returns false.
bool store_settings(const DataFolder& folder, const Settings& settings);

#endif
