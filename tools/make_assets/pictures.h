#pragma once

#include "pictures/screen.h"
#include "canvas.h"

#include <string>


// Full-screen pictures; `font_dir` holds the DejaVu TrueType files.
Canvas make_background();
Canvas make_title(const std::string& font_dir);
Canvas make_game_over(const std::string& font_dir);
