#pragma once

#include "canvas.h"

#include <string>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Full-screen pictures; `font_dir` holds the DejaVu TrueType files.
Canvas make_background();
Canvas make_title(const std::string& font_dir);
Canvas make_game_over(const std::string& font_dir);
