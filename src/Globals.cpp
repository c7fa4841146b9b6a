/*
 * Hands out one shared object, built by the first call of Instance() together with the Graphics it
 * owns, and starting with a sound volume of 256 and a music volume of 128. The setters keep a
 * volume as given, without limiting its range.
 */
#include "Globals.h"

#include "Graphics.h"

namespace {
constexpr int START_SOUND_VOLUME = 256;
constexpr int START_MUSIC_VOLUME = 128;
}

Globals* Globals::_instance = nullptr;

Globals* Globals::Instance()
{
    if (!_instance)
        _instance = new Globals();
    return _instance;
}

Globals::Globals()
    : theGraphics(new Graphics()),
      SoundVolume(START_SOUND_VOLUME),
      MusicVolume(START_MUSIC_VOLUME)
{
}

Graphics* Globals::getGraphics()
{
    return theGraphics;
}

int Globals::getSoundVolume()
{
    return SoundVolume;
}

int Globals::getMusicVolume()
{
    return MusicVolume;
}

void Globals::setSoundVolume(int volume)
{
    SoundVolume = volume;
}

void Globals::setMusicVolume(int volume)
{
    MusicVolume = volume;
}
