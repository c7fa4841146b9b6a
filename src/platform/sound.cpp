#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "system/clock.h"

struct FSOUND_STREAM {
    Mix_Music* music;
};

namespace {

constexpr int STEREO = 2;
// Frames per mixing buffer: large enough that a busy frame of the game never
// starves the audio thread, small enough that stopping is heard at once.
constexpr int FRAMES_PER_BUFFER = 2048;
constexpr int LOOP_FOREVER = -1;
constexpr int MUSIC_CHANNEL = 0;
constexpr int NO_CHANNEL = -1;
constexpr int MAX_VOLUME = 255;
// SDL's driver that consumes audio in real time and outputs nothing.
constexpr const char* SILENT_DRIVER = "dummy";
// SDL links the ALSA library itself; the game only borrows its error hook.
constexpr const char* ALSA_LIBRARY = "libasound.so.2";
constexpr const char* ALSA_SET_ERROR_HANDLER = "snd_lib_error_set_handler";

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

bool audio_open = false;
bool init_tried = false;

// What the game asked for, and what the player made of it.
int asked_volume = MAX_VOLUME;
SoundControl control;
char notice[32] = "";
int notice_since = 0;

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints a screenful of configuration errors for
// every device SDL tries, through a handler of its own. The library is only
// looked up, never loaded: if SDL runs without it there is nothing to hush.
void silence_alsa()
{
    void* alsa = dlopen(ALSA_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) {
        return;
    }
    auto set_handler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, ALSA_SET_ERROR_HANDLER));
    if (set_handler) {
        set_handler(ignore_alsa_error);
    }
    dlclose(alsa);
}

// driver null leaves the choice to SDL, which honours SDL_AUDIODRIVER.
bool open_output(const char* driver, int mixrate)
{
    if (driver) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    silence_alsa();
    if (Mix_OpenAudio(mixrate, MIX_DEFAULT_FORMAT, STEREO, FRAMES_PER_BUFFER) == 0) {
        return true;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

// The audio thread must not go on mixing while the process tears down.
void close_output()
{
    Mix_HaltMusic();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_open = false;
}

// The game's volume, as the player's level and mute make it.
int to_mixer_volume(int vol)
{
    if (control.muted)
        return 0;
    const int heard = std::min(vol * control.volume_step / DEFAULT_VOLUME_STEP, MAX_VOLUME);
    return heard * MIX_MAX_VOLUME / MAX_VOLUME;
}

void apply_volume()
{
    if (audio_open)
        Mix_VolumeMusic(to_mixer_volume(asked_volume));
}

void say_sound_control()
{
    if (control.muted)
        std::snprintf(notice, sizeof notice, "Music off");
    else
        std::snprintf(notice, sizeof notice, "Volume %d of %d", control.volume_step, VOLUME_STEPS);
    notice_since = clock_ms();
}

} // namespace

bool FSOUND_Init(int mixrate, int maxsoftwarechannels)
{
    static bool real_output = false;
    if (init_tried) {
        return real_output;
    }
    init_tried = true;
    // Allegro owns the window and the process's signals; SDL would otherwise
    // turn Ctrl-C into an event the game never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    real_output = open_output(nullptr, mixrate);
    audio_open = real_output || open_output(SILENT_DRIVER, mixrate);
    if (audio_open) {
        Mix_AllocateChannels(maxsoftwarechannels);
        std::atexit(close_output);
    }
    return real_output;
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* name)
{
    if (!audio_open || !name) {
        return nullptr;
    }
    Mix_Music* music = Mix_LoadMUS(name);
    if (!music) {
        return nullptr;
    }
    return new FSOUND_STREAM{music};
}

int FSOUND_Stream_Play(FSOUND_STREAM* stream)
{
    if (!audio_open || !stream || Mix_PlayMusic(stream->music, LOOP_FOREVER) != 0) {
        return NO_CHANNEL;
    }
    return MUSIC_CHANNEL;
}

bool FSOUND_SetVolume(int vol)
{
    if (!audio_open) {
        return false;
    }
    asked_volume = std::clamp(vol, 0, MAX_VOLUME);
    apply_volume();
    return true;
}

bool FSOUND_Stream_Stop(FSOUND_STREAM* stream)
{
    if (!stream) {
        return false;
    }
    // Freeing halts the music first when it is the one playing.
    if (audio_open) {
        Mix_FreeMusic(stream->music);
    }
    delete stream;
    return true;
}

void set_sound_control(const SoundControl& wanted)
{
    control = wanted;
    control.volume_step = std::clamp(control.volume_step, 0, VOLUME_STEPS);
    apply_volume();
}

SoundControl sound_control()
{
    return control;
}

void toggle_mute()
{
    control.muted = !control.muted;
    apply_volume();
    say_sound_control();
}

// A step while muted unmutes: the player wants to hear the change.
void step_volume(int steps)
{
    set_sound_control(SoundControl{control.volume_step + steps, false});
    say_sound_control();
}

const char* sound_notice()
{
    if (!notice[0] || clock_ms() - notice_since >= SOUND_NOTICE_MS)
        return "";
    return notice;
}

int sound_notice_end()
{
    return sound_notice()[0] ? notice_since + SOUND_NOTICE_MS : -1;
}
