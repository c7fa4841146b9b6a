#ifndef DISCS_FILES_PLAYER_CHOICES_H
#define DISCS_FILES_PLAYER_CHOICES_H

// What a player may choose, from the command line or the settings file,
// and what of it is taken: the window's scale, the music, the scoreboard.
// Defined with the files that keep them, below the window, the sound and
// the board client that act on them.

#include <cstddef>
#include <string>

// A scale that leaves the choice to the window: the largest that fits.
constexpr int FITTING_SCALE = 0;
// No screen is this many times the game's picture; a bound for what a
// player can ask for.
constexpr int MAX_WINDOW_SCALE = 16;

// A scale a player wrote: a whole number from 1 to MAX_WINDOW_SCALE and
// nothing else; false for anything else.
bool parse_scale(const std::string& text, int& scale);

// The player's say over the music, on top of the volume the game sets: a
// level in steps, where DEFAULT_VOLUME_STEP plays the game's volume as it is
// and every step adds or takes an equal part of it, and mute, which silences
// the music without stopping it, so that unmuting goes on where it is.
constexpr int VOLUME_STEPS = 8;
constexpr int DEFAULT_VOLUME_STEP = VOLUME_STEPS / 2;

struct SoundControl {
    int volume_step = DEFAULT_VOLUME_STEP;
    bool muted = false;

    bool operator==(const SoundControl& other) const
    {
        return volume_step == other.volume_step && muted == other.muted;
    }
};

// No board's address is longer; a longer one would also make the settings
// file too large to read back, losing everything it remembers.
constexpr std::size_t MAX_BOARD_URL = 2000;

// A board's address as a player gives it: http:// or https://, with no
// trailing slash needed, at most MAX_BOARD_URL characters; false for
// anything else.
bool valid_board_url(const std::string& url);

#endif
