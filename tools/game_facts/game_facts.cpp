// Prints the game's own facts for the test scripts and the build scripts,
// so that they write a replay file, find an asset or read a screen by the
// same rules as the game instead of a copy of them:
//
//   game_facts                    {"screen": ..., "end_screen": ..., "pointer": ...,
//                                  "rules": ..., "replay": ..., "assets": {ID: path, ...}}
//   game_facts max_replay_bytes   the largest replay file that means anything
//   game_facts caught_game SCORE [VARIANT]
//                                 a replay file's bytes, on standard output, of
//                                 a game as the game records one that plays
//                                 back to SCORE: its discs drawn from the
//                                 game's own ranges (the same ones every
//                                 time), its pointer dodging them inside the
//                                 field until the last frame puts it on the
//                                 chasing disc (dodging_game.h); each
//                                 VARIANT (0 unless given) deals other discs
//   game_facts caught_games SCORE VARIANT [SCORE VARIANT ...]
//                                 the same for many games in one run, each
//                                 file's bytes in hex on a line of its own
//   game_facts dodging_game FRAMES  the same game's first FRAMES frames, none
//                                 of them caught, stored with a score of FRAMES
//   game_facts cut_name NAME      the name as the game sends it to a board

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pictures/assets.h"
#include "files/replay_store.h"
#include "files/fetched_run.h"
#include "files/settings.h"
#include "game/options.h"
#include "pictures/screen.h"
#include "pictures/text.h"
#include "rules/board_protocol.h"
#include "screens/screens.h"
#include "rules/engine.h"
#include "rules/replay_check.h"
#include "rules/replay_plausibility.h"
#include "dodging_game.h"

namespace {

constexpr const char* MAX_REPLAY_BYTES_FACT = "max_replay_bytes";
constexpr const char* CAUGHT_GAME_FACT = "caught_game";
constexpr const char* CAUGHT_GAMES_FACT = "caught_games";
constexpr const char* DODGING_GAME_FACT = "dodging_game";
constexpr const char* CUT_NAME_FACT = "cut_name";

// 0 and the file's bytes when the game plays back to its score, else the
// status to exit with.
int make_caught_game(const char* score_text, const char* variant_text, std::vector<unsigned char>& bytes)
{
    const auto variant = static_cast<unsigned>(std::strtoul(variant_text, nullptr, 10));
    bytes = caught_game(std::atoi(score_text), variant);
    if (bytes.empty())
        return 2;
    if (!check_replay(bytes).verified() || !implausibility(bytes).empty())
        return 1;
    return 0;
}

int print_caught_game(const char* score_text, const char* variant_text)
{
    std::vector<unsigned char> bytes;
    const int status = make_caught_game(score_text, variant_text, bytes);
    if (status == 0)
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return status;
}

// The tests' load fixtures are thousands of games: one run for them all
// spares a process start for each.
int print_caught_games(int count, char** pairs)
{
    if (count % 2 != 0)
        return 2;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; i += 2) {
        if (const int status = make_caught_game(pairs[i], pairs[i + 1], bytes); status != 0)
            return status;
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string line;
        line.reserve(bytes.size() * 2 + 1);
        for (const unsigned char byte : bytes) {
            line += DIGITS[byte >> 4];
            line += DIGITS[byte & 0xf];
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

// The file of a game that dodged every disc for the given frames, stored
// with that score: consistent when its frames fill the recording, and a
// source of pointer entries that no disc meets for the tests' own files.
int print_dodging_game(const char* frames_text)
{
    const int frames = std::atoi(frames_text);
    if (frames < 1 || frames > RECORDED_FRAMES)
        return 2;
    auto rules = dodging_game(frames);
    if (rules->getScore() != frames)
        return 1;
    const std::vector<unsigned char> bytes = encode_replay(frames, rules->getRecording());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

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
    std::printf("  \"rules\": {\"frame_ms\": %d, \"frames_per_second\": %d, \"disc_kinds\": {\"straight\": %d, "
                "\"chaser\": %d}, \"new_row\": {",
                FRAME_MS, FRAMES_PER_SECOND, AI_STRAIGHT, AI_CHASER);
    print_range("x", NEW_ROW_RANGES.x, ", ");
    print_range("y", NEW_ROW_RANGES.y, ", ");
    print_range("size", NEW_ROW_RANGES.size, ", ");
    print_range("x_vel", NEW_ROW_RANGES.x_vel, ", ");
    print_range("y_vel", NEW_ROW_RANGES.y_vel, "");
    std::printf("}},\n");
}

// The end screen's rows as they stand after a game that was no race, with
// one line for the board's offer: the highest the rows may reach, and the
// tops of the board's line, the prompt and the score, which stay where they
// are whatever stands above them; and what the board's line says.
void print_end_screen()
{
    EndScreenText text;
    text.board = {END_BOARD_OFFER};
    text.stored = "Best: 0";
    const std::vector<PlacedLine> lines = stack_rows(text.rows(), END_ROWS_BOTTOM);
    const std::size_t last = lines.size() - 1;
    std::printf("  \"end_screen\": {\"footer_top\": %d, \"rows_top\": %d, \"board_y\": %d, \"prompt_y\": %d, "
                "\"score_y\": %d, \"stored_y\": %d, \"prompt\": \"%s\", \"board_offer\": \"%s\", "
                "\"name_prompt\": \"%s\", \"name_cursor\": \"%c\", \"name_hint\": \"%s\"},\n",
                END_FOOTER_TOP, END_ROWS_TOP, lines[last - 3].top, lines[last - 2].top, lines[last - 1].top,
                lines[last].top, END_PROMPT, END_BOARD_OFFER, END_NAME_PROMPT, END_NAME_CURSOR, END_NAME_HINT);
}

// The names of the player's files, in the data folder (the settings in
// the settings folder).
void print_files()
{
    std::printf("  \"files\": {\"settings\": \"%s\", \"store_lock\": \"%s\", \"scores_folder\": \"%s\", "
                "\"score_index\": \"%s\", \"challenge\": \"%s\"},\n",
                SETTINGS_FILE, STORE_LOCK_FILE, SCORES_FOLDER, SCORE_INDEX_FILE, FETCHED_CHALLENGE);
}

// The main menu's entries, each by its place from the top.
void print_menu()
{
    std::printf("  \"menu\": {\"play\": %d, \"last_replay\": %d, \"best_replay\": %d, \"quit\": %d, "
                "\"challenge_best\": %d, \"scores\": %d, \"board\": %d},\n",
                MenuScreen::PLAY, MenuScreen::LAST_REPLAY, MenuScreen::BEST_REPLAY, MenuScreen::QUIT,
                MenuScreen::CHALLENGE_BEST, MenuScreen::SCORES, MenuScreen::BOARD);
}

void print_all()
{
    std::printf("{\n");
    std::printf("  \"screen\": {\"width\": %d, \"height\": %d, \"text_widest\": %d, \"glyph_width\": %d, "
                "\"glyph_height\": %d},\n",
                SCREEN_WIDTH, SCREEN_HEIGHT, TEXT_WIDEST, GLYPH_WIDTH, GLYPH_HEIGHT);
    print_files();
    print_menu();
    print_end_screen();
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
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], CAUGHT_GAME_FACT) == 0)
        return print_caught_game(argv[2], argc == 4 ? argv[3] : "0");
    if (argc >= 2 && std::strcmp(argv[1], CAUGHT_GAMES_FACT) == 0)
        return print_caught_games(argc - 2, argv + 2);
    if (argc == 3 && std::strcmp(argv[1], DODGING_GAME_FACT) == 0)
        return print_dodging_game(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], CUT_NAME_FACT) == 0) {
        std::fputs(cut_name(argv[2]).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: game_facts [%s | %s SCORE [VARIANT] | %s SCORE VARIANT ... | %s FRAMES | %s NAME]\n",
                 MAX_REPLAY_BYTES_FACT, CAUGHT_GAME_FACT, CAUGHT_GAMES_FACT, DODGING_GAME_FACT, CUT_NAME_FACT);
    return 2;
}
