#include <gtest/gtest.h>
#include <string>

#include "Settings.h"

namespace {

TEST(Settings, WhatAFileSays)
{
    struct Case {
        const char* text;
        int scale;
        SoundControl sound;
    };
    const Case cases[] = {
        {"", FITTING_SCALE, {}},
        {"# Discs remembers these between runs.\nscale=3\n", 3, {}},
        {"  scale = 2 \r\n", 2, {}},
        {"\n\nscale=4", 4, {}},
        {"scale=2\nvolume=loud\n", 2, {}}, // a later version's setting
        {"scale=1\nscale=5\n", 5, {}},
        {"music_volume=0\nmusic=on\n", FITTING_SCALE, {0, false}},
        {"music = off\nmusic_volume = 8\n", FITTING_SCALE, {VOLUME_STEPS, true}},
    };
    for (const Case& c : cases) {
        Settings settings;
        std::string error;
        EXPECT_TRUE(parse_settings(c.text, settings, error)) << c.text << ": " << error;
        EXPECT_EQ(settings.scale, c.scale) << c.text;
        EXPECT_TRUE(settings.sound == c.sound) << c.text;
    }
}

TEST(Settings, DamagedFilesSayWhereAndChangeNothing)
{
    struct Case {
        std::string text;
        const char* where;
    };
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
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.scale = 3;
        std::string error;
        EXPECT_FALSE(parse_settings(c.text, settings, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(settings.scale, 3) << c.text;
    }
}

TEST(Settings, WrittenSettingsReadBack)
{
    const SoundControl sounds[] = {{}, {0, false}, {DEFAULT_VOLUME_STEP, true}, {VOLUME_STEPS, false}};
    for (int scale : {FITTING_SCALE, 1, 7})
        for (const SoundControl& sound : sounds) {
            Settings written;
            written.scale = scale;
            written.sound = sound;
            Settings read;
            std::string error;
            ASSERT_TRUE(parse_settings(format_settings(written), read, error)) << error;
            EXPECT_EQ(read.scale, scale);
            EXPECT_TRUE(read.sound == sound) << sound.volume_step << " " << sound.muted;
        }
}

} // namespace
