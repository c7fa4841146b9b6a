#ifndef DISCS_PLATFORM_SOUND_H
#define DISCS_PLATFORM_SOUND_H

// The game's small sound layer: the stream calls the screens' loop makes
// for the title's music, played through SDL2_mixer. Without a sound device every call still
// succeeds quietly and nothing is heard.

#include "files/player_choices.h"

struct FSOUND_STREAM;

// Opens audio output at mixrate Hz; falls back to silence when there is no
// device. Returns whether real output was opened.
bool FSOUND_Init(int mixrate, int maxsoftwarechannels);
// Opens a music file for streaming, to be played looping; null when it
// cannot be opened.
FSOUND_STREAM* FSOUND_Stream_Open(const char* name);
// Starts a stream from its beginning; returns the channel, or -1.
int FSOUND_Stream_Play(FSOUND_STREAM* stream);
// Volume 0..255 of the music, the only sound the game plays.
bool FSOUND_SetVolume(int vol);
// Stops a stream and releases it; the handle is invalid afterwards.
bool FSOUND_Stream_Stop(FSOUND_STREAM* stream);

// The player's say over the music (files/player_choices.h).
// Takes effect at once on what plays, and on what plays later; a step
// outside 0..VOLUME_STEPS is taken as the nearest.
void set_sound_control(const SoundControl& control);
SoundControl sound_control();

// The player's keys, on every screen (screens/screen_loop.h): mute or
// unmute, and a volume step up (+1) or down (-1). Each is shown on the screen for a while
// (sound_notice()).
void toggle_mute();
void step_volume(int steps);

// What the last change said ("Music off", "Volume 5 of 8") while it is
// shown, for SOUND_NOTICE_MS after it; empty otherwise. The screens' loop
// draws it over the frame.
constexpr int SOUND_NOTICE_MS = 1500;
const char* sound_notice();
// When the notice shown now goes, on the clock (system/clock.h); -1 when
// none is shown.
int sound_notice_end();

#endif
