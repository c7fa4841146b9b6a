// Prints the game's own facts as JSON for the test scripts, so that a
// Python test writes a replay file, finds an asset or reads a screen by the
// same rules as the game instead of a copy of them:
//
//   game_facts    {"screen": ..., "end_screen": ..., "replay": ..., "assets": ...}

#include <cstdio>

#include "Assets.h"
#include "Engine.h"
#include "ReplayFile.h"
#include "Screen.h"

namespace {

void print_assets()
{
    std::printf("  \"assets\": [");
    const char* separator = "";
    for (const char* name : ASSET_NAMES) {
        std::printf("%s\"%s\"", separator, name);
        separator = ", ";
    }
    std::printf("]\n");
}

} // namespace

int main()
{
    std::printf("{\n");
    std::printf("  \"screen\": {\"width\": %d, \"height\": %d},\n", SCREEN_WIDTH, SCREEN_HEIGHT);
    std::printf("  \"end_screen\": {\"footer_top\": %d, \"prompt_y\": %d, \"score_y\": %d, \"prompt\": \"%s\"},\n",
                END_FOOTER_TOP, END_PROMPT_Y, END_SCORE_Y, END_PROMPT);
    std::printf("  \"pointer\": {\"size\": %d, \"max_x\": %d, \"max_y\": %d},\n", POINTER_SIZE, POINTER_MAX_X,
                POINTER_MAX_Y);
    std::printf("  \"replay\": {\"field_bytes\": %d, \"disc_rows\": %d, \"row_fields\": %d, \"entry_fields\": %d, "
                "\"trailing_entries\": %d, \"recorded_frames\": %d, \"level_frames\": %d, \"rows_offset\": %d, "
                "\"entries_offset\": %d, \"max_bytes\": %zu, \"last_file\": \"%s\", \"best_file\": \"%s\"},\n",
                REPLAY_FIELD_BYTES, MAX_CIRCLES, static_cast<int>(CIRCLE_VALS_COUNT),
                static_cast<int>(ENTRY_VALS_COUNT), REPLAY_TRAILING_ENTRIES, RECORDED_FRAMES, LEVEL_FRAMES,
                REPLAY_ROWS_OFFSET, REPLAY_ENTRIES_OFFSET, MAX_REPLAY_BYTES, LAST_REPLAY_FILE, BEST_REPLAY_FILE);
    print_assets();
    std::printf("}\n");
    return 0;
}
