#ifndef DISCS_PLATFORM_SOUND_H
#define DISCS_PLATFORM_SOUND_H

// The game's small sound layer: the stream calls the title screen makes,
// played through SDL2_mixer. Without a sound device every call still
// succeeds quietly and nothing is heard.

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

#endif
