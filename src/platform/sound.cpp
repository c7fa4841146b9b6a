#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

struct FSOUND_STREAM {
    Mix_Music* music;
};

namespace {

constexpr int kStereo = 2;
// Frames per mixing buffer: large enough that a busy frame of the game never
// starves the audio thread, small enough that stopping is heard at once.
constexpr int kFramesPerBuffer = 2048;
constexpr int kLoopForever = -1;
constexpr int kMusicChannel = 0;
constexpr int kNoChannel = -1;
constexpr int kMaxVolume = 255;
// SDL's driver that consumes audio in real time and outputs nothing.
constexpr const char* kSilentDriver = "dummy";
// SDL links the ALSA library itself; the game only borrows its error hook.
constexpr const char* kAlsaLibrary = "libasound.so.2";
constexpr const char* kAlsaSetErrorHandler = "snd_lib_error_set_handler";

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

bool g_audioOpen = false;
bool g_initTried = false;

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints a screenful of configuration errors for
// every device SDL tries, through a handler of its own. The library is only
// looked up, never loaded: if SDL runs without it there is nothing to hush.
void silenceAlsa()
{
    void* alsa = dlopen(kAlsaLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) {
        return;
    }
    auto setHandler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, kAlsaSetErrorHandler));
    if (setHandler) {
        setHandler(ignoreAlsaError);
    }
    dlclose(alsa);
}

// driver null leaves the choice to SDL, which honours SDL_AUDIODRIVER.
bool openOutput(const char* driver, int mixrate)
{
    if (driver) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    silenceAlsa();
    if (Mix_OpenAudio(mixrate, MIX_DEFAULT_FORMAT, kStereo, kFramesPerBuffer) == 0) {
        return true;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

// The audio thread must not go on mixing while the process tears down.
void closeOutput()
{
    Mix_HaltMusic();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audioOpen = false;
}

int toMixerVolume(int vol)
{
    return std::clamp(vol, 0, kMaxVolume) * MIX_MAX_VOLUME / kMaxVolume;
}

} // namespace

bool FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags*/)
{
    static bool realOutput = false;
    if (g_initTried) {
        return realOutput;
    }
    g_initTried = true;
    // Allegro owns the window and the process's signals; SDL would otherwise
    // turn Ctrl-C into an event the game never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    realOutput = openOutput(nullptr, mixrate);
    g_audioOpen = realOutput || openOutput(kSilentDriver, mixrate);
    if (g_audioOpen) {
        Mix_AllocateChannels(maxsoftwarechannels);
        std::atexit(closeOutput);
    }
    return realOutput;
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int /*mode*/, int /*offset*/,
                                  int /*length*/)
{
    if (!g_audioOpen || !name) {
        return nullptr;
    }
    Mix_Music* music = Mix_LoadMUS(name);
    if (!music) {
        return nullptr;
    }
    return new FSOUND_STREAM{music};
}

int FSOUND_Stream_Play(int /*channel*/, FSOUND_STREAM* stream)
{
    if (!g_audioOpen || !stream || Mix_PlayMusic(stream->music, kLoopForever) != 0) {
        return kNoChannel;
    }
    return kMusicChannel;
}

bool FSOUND_SetVolume(int /*channel*/, int vol)
{
    if (!g_audioOpen) {
        return false;
    }
    Mix_VolumeMusic(toMixerVolume(vol));
    return true;
}

bool FSOUND_Stream_Stop(FSOUND_STREAM* stream)
{
    if (!stream) {
        return false;
    }
    // Freeing halts the music first when it is the one playing.
    if (g_audioOpen) {
        Mix_FreeMusic(stream->music);
    }
    delete stream;
    return true;
}
