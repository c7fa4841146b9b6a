/*
 * Checks the music calls by what they make audible, measuring the recorded output against a tone
 * decoded separately. The fixture makes the tone and starts the one mixer that its tests share;
 * showTitle then plays the tone and notes byte positions in the output, and the tests cut samples
 * out between those positions to ask for silence, loudness or closeness to the file. The player's
 * volume and mute are shared state too, so the tests that change them put the defaults back at
 * their end. Running without a device needs a process where nothing was started yet, so the
 * program launches itself again and main takes another path.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// SDL's disk driver writes exactly what the mixer plays into a raw file, in
// real time; the tests read back what would have been heard.

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The tone is made at this rate and the mixer opened with it, so heard and decoded samples can be
// compared one to one without resampling.
constexpr int kRate = 44100;
constexpr int kSoftwareChannels = 32;
constexpr int kFullVolume = 255;
constexpr int kTitleVolume = 128;
constexpr double kMixerVolumeSteps = 128.0;
// The mixer's output: 16-bit signed stereo.
constexpr std::uintmax_t kBytesPerFrame = 4;
constexpr double kPlaySeconds = 0.5;
// Buffers already mixed, or still in the file's write buffer, when Stop returns.
constexpr double kStopMarginSeconds = 0.2;
constexpr double kSilenceSeconds = 0.3;
// The test tone, a sweep that never repeats itself, peaks at half of full
// scale; anything audible is far above this.
constexpr double kAudibleRms = 1000.0;
// Counts both channels, so it is 4096 stereo frames or about 93 ms, well inside the half second
// that a showing plays.
constexpr std::size_t kComparedSamples = 8192;
// Generous: the disk driver only paces itself, it never stalls for long.
constexpr auto kWriteTimeout = 10s;
constexpr auto kPollInterval = 10ms;
// The argument that turns this program into the child without a device; the verdict below is what
// it prints when each call behaved.
constexpr const char* kNoDeviceRun = "--no-device-run";
constexpr const char* kNoDeviceOk = "ok";

// Set by the fixture before the paths below are of use. It stays empty in the child without a
// device, which is why the tone's path is passed to it as an argument.
fs::path g_dir;

fs::path tonePath() { return g_dir / "tone.ogg"; }
// The same tone decoded by sox, as raw samples of the mixer's format.
fs::path decodedTonePath() { return g_dir / "tone.raw"; }
fs::path outputPath() { return g_dir / "output.raw"; }

std::uintmax_t bytesFor(double seconds)
{
    return static_cast<std::uintmax_t>(seconds * kRate) * kBytesPerFrame;
}

std::uintmax_t outputSize()
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(outputPath(), error);
    // The file may be seen in the middle of a write, so a partial frame is cut off: 10 bytes count
    // as 8. A file that is not there yet counts as empty.
    return error ? 0 : size / kBytesPerFrame * kBytesPerFrame;
}

// Polls until the output has grown to size bytes, and gives up with false after kWriteTimeout, so
// a stalled driver fails the test instead of hanging it.
bool waitForOutput(std::uintmax_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + kWriteTimeout;
    while (outputSize() < size) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

// Both bounds are byte offsets and to must not be less than from, as the unsigned difference would
// wrap to a huge count. The buffer starts as zeros, and whatever lies past the file's end stays so
// and would pass for silence; that is why callers wait for the output first.
std::vector<std::int16_t> readSamples(const fs::path& path, std::uintmax_t from, std::uintmax_t to)
{
    std::vector<std::int16_t> samples((to - from) / sizeof(std::int16_t));
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(from));
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    return samples;
}

std::vector<std::int16_t> readOutput(std::uintmax_t from, std::uintmax_t to)
{
    return readSamples(outputPath(), from, to);
}

double rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0.0;
    for (std::int16_t s : samples) {
        sum += static_cast<double>(s) * s;
    }
    // No samples count as no loudness, which also avoids dividing by zero.
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

bool silent(const std::vector<std::int16_t>& samples)
{
    for (std::int16_t s : samples) {
        if (s != 0) {
            return false;
        }
    }
    // An empty range is not silence, so a test that read nothing fails instead of passing.
    return !samples.empty();
}

// The first samples heard after a showing began.
std::vector<std::int16_t> musicStart(std::uintmax_t from, std::uintmax_t to)
{
    std::vector<std::int16_t> samples = readOutput(from, to);
    std::size_t start = 0;
    // Skips the silence between noting the position and the first mixed music. If too few samples
    // follow, the result is shorter than kComparedSamples, and callers check for that.
    while (start < samples.size() && samples[start] == 0) {
        ++start;
    }
    const std::size_t end = std::min(samples.size(), start + kComparedSamples);
    return {samples.begin() + static_cast<std::ptrdiff_t>(start),
            samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

// How far the heard samples stray from the file's own, scaled by volume,
// beyond one of the mixer's 128 volume steps and rounding.
double worstDeviation(const std::vector<std::int16_t>& heard, const std::vector<std::int16_t>& file,
                      int volume)
{
    // At volume 128 the scale is 128 / 255, about 0.502: a file sample of 16000 should be heard as
    // about 8031, give or take 63.7.
    const double scale = static_cast<double>(volume) / kFullVolume;
    double worst = 0.0;
    for (std::size_t i = 0; i < heard.size() && i < file.size(); ++i) {
        const double expected = file[i] * scale;
        const double allowed = std::abs(expected) / kMixerVolumeSteps + 1.0;
        worst = std::max(worst, std::abs(heard[i] - expected) - allowed);
    }
    // Stays 0 while each sample is within its allowance, so callers ask for at most 0. No samples
    // at all would give 0 too, hence their check of the length before.
    return worst;
}

// Where in the output one showing of the title screen landed.
struct Showing {
    // All four are byte offsets into the output file, in rising order. With stopped at 88200,
    // silence is expected from 123480 (0.2 s later) to 176400 (0.3 s more).
    std::uintmax_t played;
    std::uintmax_t stopped;
    std::uintmax_t silentFrom;
    std::uintmax_t silentTo;
};

// As the title screen does it: open, set the volume, play, stop.
Showing showTitle(int volume)
{
    // The checks here are EXPECT and not ASSERT, since ASSERT returns without a value and this
    // function has to return one.
    Showing showing{};
    FSOUND_STREAM* stream = FSOUND_Stream_Open(tonePath().c_str());
    EXPECT_NE(stream, nullptr);
    EXPECT_TRUE(FSOUND_SetVolume(volume));
    // Noted before playing, so no music can lie ahead of it; what does lie between is silence,
    // which musicStart skips.
    showing.played = outputSize();
    EXPECT_GE(FSOUND_Stream_Play(stream), 0);
    EXPECT_TRUE(waitForOutput(showing.played + bytesFor(kPlaySeconds)));
    // Read again instead of computed, as the output may have run on past the length waited for.
    showing.stopped = outputSize();
    EXPECT_TRUE(FSOUND_Stream_Stop(stream));
    showing.silentFrom = showing.stopped + bytesFor(kStopMarginSeconds);
    showing.silentTo = showing.silentFrom + bytesFor(kSilenceSeconds);
    // Makes sure that the silent range has been written before the caller reads it.
    EXPECT_TRUE(waitForOutput(showing.silentTo));
    return showing;
}

class Sound : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/discs-sound-XXXXXX";
        // The X's are replaced in place, so dir has to be a writable array.
        ASSERT_NE(mkdtemp(dir), nullptr);
        g_dir = dir;
        // Sweeps from 300 to 3000 Hz in 2 s. The phase of 25 percent starts the wave at its peak
        // and not at zero, so that skipping leading zeros in musicStart does not shift it against
        // the file.
        const std::string makeTone = "sox -n -r " + std::to_string(kRate) + " -c 2 '" +
                                     tonePath().string() + "' synth 2 sine 300-3000 0 25 vol 0.5";
        ASSERT_EQ(std::system(makeTone.c_str()), 0) << makeTone;
        // Decoded from the compressed file, not from the tone before compression, so that what
        // Vorbis loses does not count as a deviation.
        const std::string decode =
            "sox '" + tonePath().string() + "' -t s16 '" + decodedTonePath().string() + "'";
        ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
        // The driver and its file must be in the environment before FSOUND_Init opens the audio.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", outputPath().c_str(), 1);
        ASSERT_TRUE(FSOUND_Init(kRate, kSoftwareChannels));
    }

    static void TearDownTestSuite() { fs::remove_all(g_dir); }
};

TEST_F(Sound, MusicIsHeardWhilePlayingAndNotAfterStop)
{
    const Showing showing = showTitle(kFullVolume);
    EXPECT_GT(rms(readOutput(showing.played, showing.stopped)), kAudibleRms);
    EXPECT_TRUE(silent(readOutput(showing.silentFrom, showing.silentTo)));
}

TEST_F(Sound, EachShowingStartsFromTheBeginningAtTheSetVolume)
{
    const std::vector<std::int16_t> file = readSamples(decodedTonePath(), 0, bytesFor(kPlaySeconds));
    // The second showing would differ from the file's start if the stream went on from where the
    // first one stopped, as the sweep does not repeat.
    for (int volume : {kFullVolume, kTitleVolume}) {
        const Showing showing = showTitle(volume);
        const std::vector<std::int16_t> heard = musicStart(showing.played, showing.stopped);
        ASSERT_EQ(heard.size(), kComparedSamples) << "volume " << volume;
        EXPECT_LE(worstDeviation(heard, file, volume), 0.0) << "volume " << volume;
    }
}

// The player's level scales the game's volume; mute silences the music
// while it plays on, and unmuting is heard at once.
TEST_F(Sound, ThePlayersLevelAndMuteAreWhatIsHeard)
{
    struct Case {
        SoundControl control;
        int heardVolume;
    };
    // The default step, 4 of 8, leaves the game's volume as it is, and others scale it: step 2
    // halves 128 to 64, and step 8 would give 256, which is capped at 255. A step of 11 is taken
    // as 8.
    const Case cases[] = {
        {{DEFAULT_VOLUME_STEP, false}, kTitleVolume},
        {{DEFAULT_VOLUME_STEP / 2, false}, kTitleVolume / 2},
        {{VOLUME_STEPS, false}, kFullVolume},
        {{VOLUME_STEPS + 3, false}, kFullVolume},
        {{0, false}, 0},
        {{VOLUME_STEPS, true}, 0},
    };
    const std::vector<std::int16_t> file = readSamples(decodedTonePath(), 0, bytesFor(kPlaySeconds));
    for (const Case& c : cases) {
        set_sound_control(c.control);
        const Showing showing = showTitle(kTitleVolume);
        const std::string which = std::to_string(c.control.volume_step) + (c.control.muted ? " muted" : "");
        // The whole range from the play call on must be silent, so not even the first buffer may
        // slip out at another volume.
        if (c.heardVolume == 0) {
            EXPECT_TRUE(silent(readOutput(showing.played, showing.stopped))) << which;
            continue;
        }
        const std::vector<std::int16_t> heard = musicStart(showing.played, showing.stopped);
        ASSERT_EQ(heard.size(), kComparedSamples) << which;
        EXPECT_LE(worstDeviation(heard, file, c.heardVolume), 0.0) << which;
    }

    // The tone lasts 2 s and the two waits below take about 1 s together, so there is still music
    // left to hear after unmuting.
    set_sound_control(SoundControl{DEFAULT_VOLUME_STEP, true});
    FSOUND_STREAM* stream = FSOUND_Stream_Open(tonePath().c_str());
    FSOUND_SetVolume(kTitleVolume);
    FSOUND_Stream_Play(stream);
    const std::uintmax_t muted = outputSize() + bytesFor(kStopMarginSeconds);
    ASSERT_TRUE(waitForOutput(muted + bytesFor(kSilenceSeconds)));
    EXPECT_TRUE(silent(readOutput(muted, muted + bytesFor(kSilenceSeconds))));
    toggle_mute();
    EXPECT_STREQ(sound_notice(), "Volume 4 of 8");
    // The margin lets buffers mixed while still muted go by before the loudness is measured.
    const std::uintmax_t unmuted = outputSize() + bytesFor(kStopMarginSeconds);
    ASSERT_TRUE(waitForOutput(unmuted + bytesFor(kSilenceSeconds)));
    EXPECT_GT(rms(readOutput(unmuted, unmuted + bytesFor(kSilenceSeconds))), kAudibleRms / 4);
    toggle_mute();
    EXPECT_STREQ(sound_notice(), "Music off");
    FSOUND_Stream_Stop(stream);
    set_sound_control(SoundControl{});
}

TEST_F(Sound, VolumeStepsStayInRangeAndUnmute)
{
    // Starts at 7 and muted: up one gives 8 and unmutes, up again stays at 8, down 3 gives 5, and
    // down 10 stops at 0.
    set_sound_control(SoundControl{VOLUME_STEPS - 1, true});
    const int steps[] = {1, 1, -3, -10};
    const SoundControl after[] = {{VOLUME_STEPS, false}, {VOLUME_STEPS, false}, {VOLUME_STEPS - 3, false}, {0, false}};
    for (int i = 0; i < 4; ++i) {
        step_volume(steps[i]);
        EXPECT_TRUE(sound_control() == after[i]) << "step " << i;
    }
    EXPECT_STREQ(sound_notice(), "Volume 0 of 8");
    set_sound_control(SoundControl{});
}

TEST_F(Sound, MissingMusicIsNeverHeard)
{
    const std::uintmax_t from = outputSize();
    FSOUND_STREAM* stream = FSOUND_Stream_Open((g_dir / "missing.ogg").c_str());
    EXPECT_EQ(stream, nullptr);
    // A stream that failed to open is null, and the calls must report failure on it rather than
    // crash.
    EXPECT_EQ(FSOUND_Stream_Play(stream), -1);
    FSOUND_SetVolume(kFullVolume);
    EXPECT_FALSE(FSOUND_Stream_Stop(stream));
    const std::uintmax_t to = from + bytesFor(kSilenceSeconds);
    ASSERT_TRUE(waitForOutput(to));
    EXPECT_TRUE(silent(readOutput(from, to)));
}

// Runs in a child process whose ALSA device cannot open, calling in every
// order the game might; prints the first call that misbehaved, or kNoDeviceOk.
const char* runWithoutDevice(const char* tone)
{
    // Before Init each call has to report failure. The chain stops at the first one that does not.
    FSOUND_STREAM* early = FSOUND_Stream_Open(tone);
    if (early || FSOUND_Stream_Play(early) != -1 || FSOUND_SetVolume(kTitleVolume) || FSOUND_Stream_Stop(early)) {
        return "a call before Init did something";
    }
    // Init answers false without a device but still has to leave a silent output behind, on which
    // the calls below succeed.
    if (FSOUND_Init(kRate, kSoftwareChannels)) {
        return "Init opened a real device";
    }
    FSOUND_STREAM* stream = FSOUND_Stream_Open(tone);
    if (!stream) {
        return "Open failed on silent output";
    }
    if (!FSOUND_SetVolume(kTitleVolume) || FSOUND_Stream_Play(stream) < 0) {
        return "Play failed on silent output";
    }
    // After the first Init has failed, a second one must fail in the same way.
    if (!FSOUND_Stream_Stop(stream) || FSOUND_Init(kRate, kSoftwareChannels)) {
        return "Stop or a second Init misbehaved";
    }
    return kNoDeviceOk;
}

TEST_F(Sound, WithoutDeviceEveryCallWorksQuietly)
{
    const fs::path errors = g_dir / "stderr.txt";
    // A device name ALSA cannot know fails the same way as a machine
    // without a sound card, whatever this machine has.
    const std::string command = "SDL_AUDIODRIVER=alsa AUDIODEV=discs-no-such-device '" +
                                fs::read_symlink("/proc/self/exe").string() + "' " + kNoDeviceRun +
                                " '" + tonePath().string() + "' 2>'" + errors.string() + "'";
    // The shell sets the two variables for the child alone, overriding the disk driver it would
    // inherit. The program's path was resolved beforehand, because /proc/self inside the shell
    // would mean the shell.
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    char verdict[256] = {};
    const std::size_t length = std::fread(verdict, 1, sizeof(verdict) - 1, child);
    // Waits for the child to end, so the file with its errors is complete when it is read below.
    const int status = pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(std::string(verdict, length), kNoDeviceOk);
    std::ifstream printed(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(printed), {}), "");
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before GoogleTest starts, so that standard output carries nothing but the verdict.
    // The exit code is 0 even for a bad verdict; the parent judges the text.
    if (argc == 3 && std::strcmp(argv[1], kNoDeviceRun) == 0) {
        std::fputs(runWithoutDevice(argv[2]), stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
