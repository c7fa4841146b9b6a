#pragma once

#include <string>

// Synthesises the title tune and writes it as Ogg Vorbis (stereo, 44.1 kHz).
void make_title_music(const std::string& path);
