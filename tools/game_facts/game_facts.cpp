// Prints the game's own facts for the test scripts and the build scripts,
// so that they write a replay file, find an asset or read a screen by the
// same rules as the game instead of a copy of them:
//
//   game_facts                    {"screen": ..., "end_screen": ..., "pointer": ...,
//                                  "rules": ..., "replay": ..., "assets": {ID: path, ...}}
//   game_facts max_replay_bytes   the largest replay file that means anything

#include <cstdio>
#include <cstring>

#include "Assets.h"
#include "ReplayStore.h"
#include "Screen.h"
#include "rules/game_rules.h"

namespace {

constexpr const char* MAX_REPLAY_BYTES_FACT = "max_replay_bytes";

void print_assets()
{
    std::printf("  \"assets\": {");
    const char* separator = "";
#define DISCS_PRINT_ASSET(id, path)                           \
    std::printf("%s\"%s\": \"%s\"", separator, #id, path); \
    separator = ", ";
    DISCS_ASSET_TABLE(DISCS_PRINT_ASSET)
#undef DISCS_PRINT_ASSET
    std::printf("}\n");
}

void print_range(const char* name, ValueRange range, const char* separator)
{
    std::printf("\"%s\": [%d, %d]%s", name, range.low, range.high, separator);
}

// The frame period, the kinds of disc by name, and the ranges, both ends
// included, a live game draws a new disc row's values from.
void print_rules()
{
    std::printf("  \"rules\": {\"frame_ms\": %d, \"disc_kinds\": {\"straight\": %d, \"chaser\": %d}, \"new_row\": {",
                FRAME_MS, AI_STRAIGHT, AI_CHASER);
    print_range("x", NEW_ROW_RANGES.x, ", ");
    print_range("y", NEW_ROW_RANGES.y, ", ");
    print_range("size", NEW_ROW_RANGES.size, ", ");
    print_range("x_vel", NEW_ROW_RANGES.x_vel, ", ");
    print_range("y_vel", NEW_ROW_RANGES.y_vel, "");
    std::printf("}},\n");
}

void print_all()
{
    std::printf("{\n");
    std::printf("  \"screen\": {\"width\": %d, \"height\": %d},\n", SCREEN_WIDTH, SCREEN_HEIGHT);
    std::printf("  \"end_screen\": {\"footer_top\": %d, \"prompt_y\": %d, \"score_y\": %d, \"prompt\": \"%s\"},\n",
                END_FOOTER_TOP, END_PROMPT_Y, END_SCORE_Y, END_PROMPT);
    std::printf("  \"pointer\": {\"size\": %d, \"max_x\": %d, \"max_y\": %d, \"start_x\": %d, \"start_y\": %d},\n",
                POINTER_SIZE, POINTER_MAX_X, POINTER_MAX_Y, POINTER_START_X, POINTER_START_Y);
    print_rules();
    std::printf("  \"replay\": {\"field_bytes\": %d, \"byte_order\": \"%s\", \"disc_rows\": %d, \"row_fields\": %d, "
                "\"entry_fields\": %d, \"trailing_entries\": %d, \"recorded_frames\": %d, \"level_frames\": %d, "
                "\"rows_offset\": %d, \"entries_offset\": %d, \"max_bytes\": %zu, \"last_file\": \"%s\", "
                "\"best_file\": \"%s\"},\n",
                REPLAY_FIELD_BYTES, REPLAY_BYTE_ORDER, MAX_CIRCLES, static_cast<int>(CIRCLE_VALS_COUNT),
                static_cast<int>(ENTRY_VALS_COUNT), REPLAY_TRAILING_ENTRIES, RECORDED_FRAMES, LEVEL_FRAMES,
                REPLAY_ROWS_OFFSET, REPLAY_ENTRIES_OFFSET, MAX_REPLAY_BYTES, LAST_REPLAY_FILE, BEST_REPLAY_FILE);
    print_assets();
    std::printf("}\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        print_all();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], MAX_REPLAY_BYTES_FACT) == 0) {
        std::printf("%zu\n", MAX_REPLAY_BYTES);
        return 0;
    }
    std::fprintf(stderr, "usage: game_facts [%s]\n", MAX_REPLAY_BYTES_FACT);
    return 2;
}
