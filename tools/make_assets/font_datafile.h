#pragma once

#include <string>

// Renders a TrueType face into Allegro's glyph-grid picture and has the
// library's `dat` tool import it as object 0 of `datafile_path`.
void make_font_datafile(const std::string& ttf_path, int pixel_size, const std::string& dat_tool,
                        const std::string& datafile_path);
