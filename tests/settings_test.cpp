/*
 * Checks how the player's settings live as text: which lines are taken or refused, what is said
 * about a file that cannot be read, and which folder the file ends up in. The parsing tests work
 * on strings alone, while the tests of loading and folders build a scratch folder and look at the
 * disk, the messages and the settings that come back. The folder tests point XDG_CONFIG_HOME into
 * their scratch folder just around the opening call and unset it after, because the environment
 * belongs to the whole test program.
 */
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/settings.h"
#include "rules/board_protocol.h"
#include "system/safe_file.h"
#include "scratch_folder.h"

namespace {

TEST(Settings, WhatAFileSays)
{
    // Board and name have defaults, so a row gives them only when its text sets them; an empty {}
    // for the sound stands for an untouched SoundControl.
    struct Case {
        std::string text;
        int scale;
        SoundControl sound;
        const char* board = "";
        std::string board_name = "";
    };
    // The rows fix the grammar. Spaces around key and value are dropped, as is a carriage return,
    // and the last line needs no newline. Only the first = splits, so board_name=a=b # keeps the
    // rest, and a # starts a comment at the head of a line but not inside a value. A repeated key
    // takes its last value: scale=1 and then scale=5 gives 5. An unknown key is passed over.
    // Volume 0 is not the same as muted.
    const Case cases[] = {
        {"", FITTING_SCALE, {}},
        // An older version's file, without the name: the name is asked for.
        {"scale=2\nboard=http://127.0.0.1:8080\n", 2, {}, "http://127.0.0.1:8080"},
        {"board_name = alice \n", FITTING_SCALE, {}, "", "alice"},
        {"board_name=a=b # \xc3\xa9\n", FITTING_SCALE, {}, "", "a=b # \xc3\xa9"},
        {"board_name=" + std::string(NAME_MAX_CHARACTERS, 'x') + "\n", FITTING_SCALE, {}, "",
         std::string(NAME_MAX_CHARACTERS, 'x')},
        {"board=http://127.0.0.1:8080\n", FITTING_SCALE, {}, "http://127.0.0.1:8080"},
        {"scale=2\nboard = https://board.example.org/ \n", 2, {}, "https://board.example.org/"},
        {"# Discs remembers these between runs.\nscale=3\n", 3, {}},
        {"  scale = 2 \r\n", 2, {}},
        {"\n\nscale=4", 4, {}},
        {"scale=2\nvolume=loud\n", 2, {}}, // a later version's setting
        {"scale=1\nscale=5\n", 5, {}},
        {"music_volume=0\nmusic=on\n", FITTING_SCALE, {0, false}},
        {"music = off\nmusic_volume = 8\n", FITTING_SCALE, {VOLUME_STEPS, true}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so keys that a text leaves out show their defaults and not the
        // case before.
        Settings settings;
        std::string error;
        EXPECT_TRUE(parse_settings(c.text, settings, error)) << c.text << ": " << error;
        EXPECT_EQ(settings.scale, c.scale) << c.text;
        EXPECT_TRUE(settings.sound == c.sound) << c.text;
        EXPECT_EQ(settings.board, c.board) << c.text;
        EXPECT_EQ(settings.board_name, c.board_name) << c.text;
    }
}

TEST(Settings, DamagedFilesSayWhereAndChangeNothing)
{
    // The error has to contain where, with lines counted from 1.
    struct Case {
        std::string text;
        const char* where;
    };
    // Several rows sit just past a limit: scale 0, volume 9 where 8 is the last step, and a name
    // one character too long. The text with zero bytes passes its length, 10, since a plain C
    // string would end at the first of them.
    const Case cases[] = {
        {"scale=0\n", "line 1"},
        {"scale=\n", "line 1"},
        {"scale=2x\n", "line 1"},
        {"scale=99999999999999999999\n", "line 1"},
        {"scale=3\nthe scale is three\n", "line 2"},
        {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 1"},
        {"music_volume=9\n", "line 1"},
        {"music_volume=-1\n", "line 1"},
        {"scale=2\nmusic=quiet\n", "line 2"},
        {"board=ftp://board.example.org\n", "line 1"},
        {"scale=2\nboard=board.example.org\n", "line 2"},
        {"board=http://\n", "line 1"},
        {"board=http://a b\n", "line 1"},
        {"board_name=\n", "line 1"},
        {"scale=2\nboard_name=" + std::string(NAME_MAX_CHARACTERS + 1, 'x') + "\n", "line 2"},
    };
    for (const Case& c : cases) {
        Settings settings;
        // Set beforehand to show a half-applied file: in scale=2 followed by music=quiet the first
        // line is good, yet scale must still be 3 after the second fails.
        settings.scale = 3;
        std::string error;
        EXPECT_FALSE(parse_settings(c.text, settings, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(settings.scale, 3) << c.text;
    }
}

// Whatever stands in the settings file's place is said as what it is, and
// the settings are those of a first start; only a file not there at all (or
// a link to a file not there yet) goes unsaid.
TEST(Settings, AFileThatCannotBeReadIsSaidAsWhatItIs)
{
    // The make function puts something at the settings file's path, and an empty said means that
    // nothing may be printed. The plain user is for permission cases, which root would read
    // straight through.
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        std::string said; // after "The settings in FILE are ignored: "
        bool as_plain_user;
    };
    // A FIFO without a writer blocks a plain open for reading and /dev/zero has no end, so a load
    // that did not look at the kind of file first would hang here. The large file is one long
    // comment, which leaves its size as the only reason to refuse it.
    const Case cases[] = {
        {"no file", [](const std::string&) {}, "", false},
        {"a link to no file yet", [](const std::string& file) { EXPECT_EQ(symlink("elsewhere", file.c_str()), 0); },
         "", false},
        {"a folder", [](const std::string& file) { mkdir(file.c_str(), 0700); }, "it is a folder, not a file", false},
        {"a FIFO", [](const std::string& file) { mkfifo(file.c_str(), 0600); }, "it is a FIFO, not a file", false},
        {"a link to a device", [](const std::string& file) { EXPECT_EQ(symlink("/dev/zero", file.c_str()), 0); },
         "it is a device, not a file", false},
        {"a loop of links", [](const std::string& file) { EXPECT_EQ(symlink(file.c_str(), file.c_str()), 0); },
         "it is a loop of symbolic links", false},
        {"a file too large", [](const std::string& file) { write_text(file, std::string(5000, '#')); },
         "it is too large to be a settings file", false},
        {"a file the player may not read",
         [](const std::string& file) {
             write_text(file, "scale=2\n");
             chmod(file.c_str(), 0);
         },
         "it cannot be read: Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        DataFolder folder{scratch.path(), ""};
        const std::string file = folder.file(SETTINGS_FILE);
        c.make(file);
        const std::string expected = c.said.empty() ? "" : "The settings in " + file + " are ignored: " + c.said + "\n";
        // Returns a bool instead of using EXPECT, because it may run in a forked child, where only
        // the exit status gets back to the test. The whole of standard error is compared, so an
        // extra line fails as well as a missing one.
        auto says_it = [&] {
            testing::internal::CaptureStderr();
            Settings settings = load_settings(folder);
            return testing::internal::GetCapturedStderr() == expected && settings.scale == FITTING_SCALE;
        };
        EXPECT_TRUE(c.as_plain_user ? holds_for_plain_user(says_it) : says_it());
    }
}

TEST(Settings, WrittenSettingsReadBack)
{
    // The four sounds and three scales make 12 round trips. Mute is paired with a volume other
    // than 0, so the step has to survive being muted.
    const SoundControl sounds[] = {{}, {0, false}, {DEFAULT_VOLUME_STEP, true}, {VOLUME_STEPS, false}};
    for (int scale : {FITTING_SCALE, 1, 7})
        for (const SoundControl& sound : sounds) {
            Settings written;
            written.scale = scale;
            written.sound = sound;
            written.board = scale == 7 ? "https://board.example.org:8443/discs" : "";
            // The name is empty for two of the scales. A bare board_name= line is refused by
            // parse_settings, so the writer must not put one out for an empty name.
            written.board_name = scale == 1 ? "\u00e9lise = \U0001F600" : "";
            Settings read;
            std::string error;
            // Stops at a failed parse, since the comparisons below would then only look at
            // defaults.
            ASSERT_TRUE(parse_settings(format_settings(written), read, error)) << error;
            EXPECT_EQ(read.scale, scale);
            EXPECT_TRUE(read.sound == sound) << sound.volume_step << " " << sound.muted;
            EXPECT_EQ(read.board, written.board);
            EXPECT_EQ(read.board_name, written.board_name);
        }
}

// An older version's file in the data folder moves into the settings'
// folder at the first start and is read from there; one there already is
// kept. Where the settings' folder cannot be made, the data folder serves.
TEST(Settings, FolderTakesTheDataFoldersFileOnce)
{
    // A null in_data or in_config means no such file. With left_in_data set, that file in the data
    // folder must still hold the in_data text afterwards.
    struct Case {
        const char* in_data;
        const char* in_config;
        bool config_blocked;
        int scale;
        const char* left_in_data;
    };
    // With a file in both places the settings' folder wins: scale is 4, and the data folder's
    // scale=3 stays readable under settings.txt.old.
    const Case cases[] = {
        {"scale=3\n", nullptr, false, 3, nullptr},
        {nullptr, "scale=4\n", false, 4, nullptr},
        {"scale=3\n", "scale=4\n", false, 4, "settings.txt.old"},
        {nullptr, nullptr, false, FITTING_SCALE, nullptr},
        {"scale=3\n", nullptr, true, 3, "settings.txt"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const DataFolder data = open_data_folder(scratch / "data");
        const std::string config_home = scratch / "config";
        ASSERT_EQ(mkdir(config_home.c_str(), 0700), 0);
        if (c.in_data)
            write_text(data.file(SETTINGS_FILE), c.in_data);
        if (c.in_config) {
            ASSERT_EQ(mkdir((config_home + "/discs").c_str(), 0700), 0);
            write_text(config_home + "/discs/" + SETTINGS_FILE, c.in_config);
        }
        // A plain file under the folder's name makes creating the folder fail, even for root, whom
        // permissions would not stop.
        if (c.config_blocked)
            write_text(config_home + "/discs", "a file where the folder would be");
        setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        std::vector<std::string> said;
        const DataFolder folder = open_settings_folder(data, said);
        unsetenv("XDG_CONFIG_HOME");
        const std::string where = std::string(c.in_data ? c.in_data : "-") + " / " + (c.in_config ? c.in_config : "-");
        EXPECT_EQ(load_settings(folder).scale, c.scale) << where;
        EXPECT_EQ(folder.path, c.config_blocked ? data.path : config_home + "/discs") << where;
        // One message for a file moved or set aside, and none when there was nothing to move or
        // nowhere to move it.
        EXPECT_EQ(said.size(), c.in_data && !c.config_blocked ? 1u : 0u) << where;
        struct stat st;
        // The file keeps its old name in the data folder only in the blocked case, where it goes
        // on being used.
        EXPECT_EQ(stat(data.file(SETTINGS_FILE).c_str(), &st) == 0, c.config_blocked) << where;
        if (c.left_in_data) {
            EXPECT_EQ(read_text(data.file(c.left_in_data)), c.in_data) << where;
        }
        std::vector<std::string> again;
        open_settings_folder(data, again);
        EXPECT_TRUE(again.empty() || c.config_blocked) << where << ": moved once";
    }
}

// Nothing chosen, no folder made; the first setting stored makes it.
TEST(Settings, FolderIsMadeOnlyToStoreIn)
{
    ScratchFolder scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().c_str(), 1);
    std::vector<std::string> said;
    const DataFolder folder = open_settings_folder(open_data_folder(scratch / "data"), said);
    unsetenv("XDG_CONFIG_HOME");
    struct stat st;
    // Opening has only worked out the path; nothing exists there until store_settings needs it.
    EXPECT_NE(stat(folder.path.c_str(), &st), 0);
    Settings settings;
    settings.scale = 2;
    ASSERT_TRUE(store_settings(folder, settings));
    EXPECT_EQ(load_settings(folder).scale, 2);
    ASSERT_EQ(stat(folder.path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the folder is open to its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Settings, OnlyWebAddressesAreBoards)
{
    for (const char* url : {"http://127.0.0.1:8080", "https://board.example.org/", "http://[::1]:8080/board"})
        EXPECT_TRUE(valid_board_url(url)) << url;
    // Refused are a missing or other scheme, an address with no host, and blanks. A newline would
    // also end the setting's line early in the file.
    for (const char* url : {"", "http://", "board.example.org", "ftp://board.example.org", "file:///etc/passwd",
                            "http://a b", "https://x\n"})
        EXPECT_FALSE(valid_board_url(url)) << url;
}

} // namespace
