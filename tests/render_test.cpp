// discs-replay render as a player runs it, against the frames the game's own
// engine draws for the same replay file. The GIF is read back by ImageMagick
// (frames, delays) and giflib (palette, loop), a video by ffprobe and ffmpeg,
// not by the code that wrote them.

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "files/replay_file.h"
#include "pictures/frame_buffer.h"
#include "pictures/frame_renderer.h"
#include "rules/engine.h"
#include "decoded_video.h"
#include "scratch_folder.h"
#include "video_render.h"

namespace {

using Bytes = std::vector<unsigned char>;
// A frame as the game drew it: its 16-bit pixels.
using GameFrame = std::vector<int>;

struct Colour {
    int r, g, b;
};

struct Gif {
    int width = 0;
    int height = 0;
    std::vector<Bytes> frames; // coalesced, 8-bit RGB
    std::vector<int> delays;
    std::vector<int> stored_pixels; // of each frame's own image
    std::vector<Colour> palette;
    bool loops_forever = false;
};

constexpr int RGB_BYTES = 3;
constexpr int DELAY_CENTISECONDS = 2;
constexpr int HALF_WIDTH = SCREEN_WIDTH / 2;
constexpr int HALF_HEIGHT = SCREEN_HEIGHT / 2;
// How far, on average, a frame's colours may stray from the game's: the
// palette rounds, but a palette not made from the game's pictures strays
// by tens.
constexpr double MAX_MEAN_COLOUR_ERROR = 2.0;

// A chasing disc that catches a pointer standing still, well inside the
// first level; the file holds more pointer entries than the game needs.
constexpr int CHASE_STORED_SCORE = 100;
constexpr int CHASE_POINTER[ENTRY_VALS_COUNT] = {500, 420};
constexpr int CHASER_ROW[CIRCLE_VALS_COUNT] = {AI_CHASER, 40, 40, 30, -10, 5};
constexpr int STRAIGHT_ROW[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 20, 30, 25, 3, 4};
// A disc of a kind the game does not know, which comes in with the second
// level: the game would end there.
constexpr int UNKNOWN_AI = 7;
constexpr int FAULT_STORED_SCORE = 300;
constexpr int OUTSIDE_FIELD[ENTRY_VALS_COUNT] = {-1000, -1000};
// A render holds its last frame 2 s by default.
constexpr int DEFAULT_HOLD_FRAMES = 2 * FRAMES_PER_SECOND;
// Video frames against the game's: the 4:2:0 chroma blurs the discs' edges,
// an encoder that drops a frame or a wrong colour matrix costs tens of dB.
constexpr double MIN_FRAME_PSNR = 35;
constexpr double MIN_MEAN_PSNR = 38;
// How long a render may take to get under way, on a busy machine and
// under the sanitizers.
constexpr double RENDER_WAIT_S = 30;
// A frame made in a part of its own against the same frame made in one
// part: a keyframe where the one part has none costs or gains a little.
constexpr double MAX_PART_PSNR_DIFFERENCE = 2;
// The FNV-1a hash of the GIFs the renderer made before it streamed them,
// for the chase replay with the arguments beside each.
struct PinnedGif {
    const char* args;
    std::uint64_t hash;
};
constexpr PinnedGif PINNED_GIFS[] = {
    {"--hold 0", 0x466b4715e2f1525cull},
    {"--hold 0 --half", 0x00dd5217ac82c9e6ull},
    {"--hold 0 --from 10 --to 50", 0x2e84a2402b64532cull},
};

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::string& path)
{
    Bytes bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A replay file whose first disc row is first_row and every later one
// other_rows, the pointer at one place throughout.
void write_replay(const std::string& path, int stored_score, const int (&first_row)[CIRCLE_VALS_COUNT],
                  const int (&other_rows)[CIRCLE_VALS_COUNT], const int (&pointer)[ENTRY_VALS_COUNT])
{
    auto recording = std::make_unique<Recording>();
    for (int r = 0; r < MAX_CIRCLES; ++r)
        std::copy(std::begin(r == 0 ? first_row : other_rows), std::end(r == 0 ? first_row : other_rows),
                  recording->replay_circles[r]);
    for (auto& entry : recording->replay_player)
        std::copy(std::begin(pointer), std::end(pointer), entry);
    ASSERT_TRUE(store_replay_file(path.c_str(), stored_score, *recording));
}

std::uint64_t fnv1a(const Bytes& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

std::string run_capturing(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    int rc = pclose(pipe);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The frames, delays and stored image sizes as ImageMagick reads them.
void read_with_imagemagick(const std::string& path, Gif& gif)
{
    int status = 0;
    std::string listing = run_capturing("identify -format '%T %w %h %W %H\\n' '" + path + "'", status);
    ASSERT_EQ(status, 0) << listing;
    for (const std::string& line : lines_of(listing)) {
        int delay, w, h;
        std::istringstream(line) >> delay >> w >> h >> gif.width >> gif.height;
        gif.delays.push_back(delay);
        gif.stored_pixels.push_back(w * h);
    }
    std::string raw = path + ".rgb";
    ASSERT_EQ(std::system(("convert '" + path + "' -coalesce -depth 8 'rgb:" + raw + "'").c_str()), 0);
    Bytes all = read_bytes(raw);
    std::size_t frame_bytes = static_cast<std::size_t>(gif.width) * gif.height * RGB_BYTES;
    ASSERT_EQ(all.size(), frame_bytes * gif.delays.size());
    for (std::size_t at = 0; at < all.size(); at += frame_bytes)
        gif.frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                                all.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
    std::remove(raw.c_str());
}

bool is_loop_forever(const ExtensionBlock* blocks, int count)
{
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& app = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
            return data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    return false;
}

void read_with_giflib(const std::string& path, Gif& gif)
{
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(file, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
    ASSERT_NE(file->SColorMap, nullptr);
    for (int i = 0; i < file->SColorMap->ColorCount; ++i) {
        const GifColorType& c = file->SColorMap->Colors[i];
        gif.palette.push_back({c.Red, c.Green, c.Blue});
    }
    ASSERT_GT(file->ImageCount, 0);
    gif.loops_forever =
        is_loop_forever(file->SavedImages[0].ExtensionBlocks, file->SavedImages[0].ExtensionBlockCount);
    DGifCloseFile(file, &error);
}

Gif read_gif(const std::string& path)
{
    Gif gif;
    read_with_imagemagick(path, gif);
    read_with_giflib(path, gif);
    return gif;
}

int squared_distance(const Colour& a, const Colour& b)
{
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

Colour colour_of(int pixel16)
{
    return {getr16(pixel16), getg16(pixel16), getb16(pixel16)};
}

// Every pixel of the GIF's frame shows a palette entry nearest to the game's
// colour there (either of two equally near ones), the frame as a whole
// stays close to the game's, and the score's white stays white.
void expect_frame_is_game_frame(const Bytes& shown, const GameFrame& game, const std::vector<Colour>& palette)
{
    ASSERT_EQ(shown.size(), game.size() * RGB_BYTES);
    std::unordered_map<int, int> nearest;
    for (int pixel : game)
        if (!nearest.count(pixel)) {
            int best = INT32_MAX;
            for (const Colour& entry : palette)
                best = std::min(best, squared_distance(entry, colour_of(pixel)));
            nearest[pixel] = best;
        }
    const int white = makecol16(255, 255, 255);
    int strays = 0;
    int greyed = 0;
    double error = 0;
    for (std::size_t i = 0; i < game.size(); ++i) {
        Colour got{shown[RGB_BYTES * i], shown[RGB_BYTES * i + 1], shown[RGB_BYTES * i + 2]};
        int distance = squared_distance(got, colour_of(game[i]));
        strays += distance != nearest[game[i]];
        greyed += game[i] == white && distance != 0;
        error += std::sqrt(distance);
    }
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(greyed, 0);
    EXPECT_LT(error / static_cast<double>(game.size()), MAX_MEAN_COLOUR_ERROR);
}

// What ffprobe reports of a file's video stream and of the file, by name.
std::map<std::string, std::string> probe(const std::string& path)
{
    int status = 0;
    std::string report = run_capturing(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,r_frame_rate,avg_frame_rate,nb_read_frames:format=duration "
        "-of default=noprint_wrappers=1 '" +
            path + "'",
        status);
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines_of(report)) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// Each decoded frame against the game's frame from first on: no frame
// under the lower bound, their mean over the higher.
void expect_video_shows(const std::string& video, const std::vector<GameFrame>& game, std::size_t first)
{
    DecodedVideo decoded(video, SCREEN_WIDTH, SCREEN_HEIGHT);
    std::vector<unsigned char> frame;
    double sum = 0;
    for (std::size_t k = first; k < game.size(); ++k) {
        ASSERT_TRUE(decoded.next(frame)) << "frame " << k << " missing";
        double psnr = psnr_against(
            frame, [&](int x, int y) { return game[k][static_cast<std::size_t>(y) * SCREEN_WIDTH + x]; },
            SCREEN_WIDTH, SCREEN_HEIGHT);
        EXPECT_GT(psnr, MIN_FRAME_PSNR) << "frame " << k;
        sum += psnr;
    }
    EXPECT_GT(sum / static_cast<double>(game.size() - first), MIN_MEAN_PSNR);
}

// Where a box of the given type starts in an MP4 file; npos when nowhere.
std::size_t box_offset(const Bytes& file, const std::string& type)
{
    return std::string(file.begin(), file.end()).find(type);
}

std::set<std::string> folder_entries(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    if (dir)
        closedir(dir);
    return names;
}

// Whether condition holds within seconds, asked every few milliseconds.
template <typename Condition>
bool holds_within(double seconds, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The bytes a process has written to files it holds open that have no name
// (a render's spools of its later parts).
long long unnamed_bytes_held(pid_t pid)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    const std::string unnamed = " (deleted)";
    long long bytes = 0;
    for (const std::string& fd : folder_entries(fds)) {
        char target[PATH_MAX];
        ssize_t length = readlink((fds + fd).c_str(), target, sizeof target);
        struct stat st;
        const std::string to(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        if (to.size() > unnamed.size() && to.compare(to.size() - unnamed.size(), unnamed.size(), unnamed) == 0 &&
            stat((fds + fd).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += st.st_size;
    }
    return bytes;
}

// The bytes of each plain file in the folder (through a link, its target's),
// by name.
std::map<std::string, Bytes> plain_files(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const std::string& name : folder_entries(folder)) {
        struct stat st;
        std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files[name] = read_bytes(path);
    }
    return files;
}

class RenderTest : public ::testing::Test {
protected:
    // The game's own frames come from pictures and a buffer of the test's
    // own.
    FrameRenderer renderer;
    FrameBuffer buf;
    ScratchFolder scratch;
    const std::string folder = scratch.path();
    const std::string chase = scratch / "chase.rep";

    void SetUp() override { write_replay(chase, CHASE_STORED_SCORE, CHASER_ROW, STRAIGHT_ROW, CHASE_POINTER); }

    std::string in_folder(const std::string& name) const { return scratch / name; }

    // Runs discs-replay render with its standard error to a file, which is
    // no terminal; returns the exit status.
    int render(const std::string& args, std::string* said = nullptr) const
    {
        std::string err = in_folder("stderr");
        int rc = std::system((std::string(DISCS_REPLAY_TOOL) + " render " + args + " 2>'" + err + "'").c_str());
        if (said)
            *said = read_text(err);
        std::remove(err.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::vector<double> frame_psnrs(const std::string& video, const std::string& replay, int first, int last);

    // The replay file played back as the game plays it, each frame drawn as
    // the game draws it and seen with its index; false from see ends the
    // playback there.
    void play_drawn(const std::string& replay, const std::function<bool(int index, BITMAP* frame)>& see)
    {
        const std::unique_ptr<Recording> recording = read_recording_file(replay.c_str());
        if (!recording)
            return;
        auto engine = std::make_unique<Engine>();
        engine->load_recording(*recording);
        engine->play_back();
        play_through(*engine, [&](const Engine& played) {
            renderer.draw_frame(played, buf.get());
            return see(played.getScore() - 1, buf.get());
        });
    }

    // Every frame the game draws for the replay file.
    std::vector<GameFrame> game_frames(const std::string& replay)
    {
        std::vector<GameFrame> frames;
        play_drawn(replay, [&](int, BITMAP* drawn) {
            GameFrame frame;
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x)
                    frame.push_back(getpixel(drawn, x, y));
            frames.push_back(std::move(frame));
            return true;
        });
        return frames;
    }
};

// Each frame's PSNR from first to last against the engine's own frames of
// the replay, the video read as it decodes.
std::vector<double> RenderTest::frame_psnrs(const std::string& video, const std::string& replay, int first, int last)
{
    std::vector<double> psnrs;
    DecodedVideo decoded(video, SCREEN_WIDTH, SCREEN_HEIGHT);
    std::vector<unsigned char> frame;
    play_drawn(replay, [&](int index, BITMAP* drawn) {
        if (index < first)
            return true;
        if (!decoded.next(frame))
            return false;
        psnrs.push_back(
            psnr_against(frame, [&](int x, int y) { return getpixel(drawn, x, y); }, SCREEN_WIDTH, SCREEN_HEIGHT));
        return index < last;
    });
    return psnrs;
}

TEST_F(RenderTest, GifShowsEveryFrameTheGameDrew)
{
    std::vector<GameFrame> game = game_frames(chase);
    ASSERT_GT(game.size(), 1u);
    std::string out = in_folder("chase.gif");
    std::string said;
    ASSERT_EQ(render("'" + chase + "' '" + out + "'", &said), 0);
    EXPECT_EQ(said, "") << "no progress when standard error is no terminal";

    Gif gif = read_gif(out);
    ASSERT_EQ(gif.frames.size(), game.size());
    EXPECT_EQ(gif.width, SCREEN_WIDTH);
    EXPECT_EQ(gif.height, SCREEN_HEIGHT);
    EXPECT_TRUE(gif.loops_forever);
    for (std::size_t k = 0; k + 1 < gif.delays.size(); ++k)
        EXPECT_EQ(gif.delays[k], DELAY_CENTISECONDS);
    EXPECT_EQ(gif.delays.back(), DELAY_CENTISECONDS * (1 + DEFAULT_HOLD_FRAMES)) << "the catch is held 2 s";
    for (std::size_t k = 1; k < gif.stored_pixels.size(); ++k)
        EXPECT_LT(gif.stored_pixels[k], SCREEN_WIDTH * SCREEN_HEIGHT) << "frame " << k << " is stored whole";
    for (std::size_t k = 0; k < game.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        expect_frame_is_game_frame(gif.frames[k], game[k], gif.palette);
    }
}

TEST_F(RenderTest, FramesCanBePickedAndHalved)
{
    std::vector<GameFrame> game = game_frames(chase);
    const int from = 10;
    const int to = 20;
    std::string range = in_folder("range.gif");
    ASSERT_EQ(render("--from " + std::to_string(from) + " '" + chase + "' '" + range + "' --to " + std::to_string(to)),
              0);
    Gif picked = read_gif(range);
    ASSERT_EQ(picked.frames.size(), static_cast<std::size_t>(to - from + 1)) << "both ends included";
    expect_frame_is_game_frame(picked.frames.front(), game[from], picked.palette);
    expect_frame_is_game_frame(picked.frames.back(), game[to], picked.palette);

    std::string rest = in_folder("rest.gif");
    ASSERT_EQ(render("'" + chase + "' '" + rest + "' --from " + std::to_string(from) + " --to 19899"), 0);
    Gif tail = read_gif(rest);
    ASSERT_EQ(tail.frames.size(), game.size() - from) << "--to past the end stops at the last frame";
    expect_frame_is_game_frame(tail.frames.back(), game.back(), tail.palette);

    std::string half = in_folder("half.gif");
    ASSERT_EQ(render("--half '" + chase + "' '" + half + "'"), 0);
    Gif halved = read_gif(half);
    EXPECT_EQ(halved.width, HALF_WIDTH);
    EXPECT_EQ(halved.height, HALF_HEIGHT);
    EXPECT_EQ(halved.frames.size(), game.size());
}

TEST_F(RenderTest, NothingIsWrittenForAFileThatCannotBePlayed)
{
    std::string fault = in_folder("fault.rep");
    int unknown_row[CIRCLE_VALS_COUNT] = {UNKNOWN_AI, 20, 30, 25, 3, 4};
    write_replay(fault, FAULT_STORED_SCORE, STRAIGHT_ROW, unknown_row, OUTSIDE_FIELD);
    std::string out = in_folder("old.gif");
    const std::string old_bytes = "GIF89a, an earlier render";
    std::ofstream(out) << old_bytes;
    std::set<std::string> before = folder_entries(folder);

    std::string said;
    EXPECT_EQ(render("'" + fault + "' '" + out + "'", &said), 2);
    EXPECT_NE(said.find(fault + ": cannot be played: a disc of unknown kind comes into play in frame 200"),
              std::string::npos)
        << said;
    EXPECT_EQ(render("'" + fault + "' '" + out + "' --to 10"), 2) << "the game would still end on it";
    EXPECT_EQ(render("'" + in_folder("missing.rep") + "' '" + out + "'"), 2);
    EXPECT_EQ(render("'" + chase + "' '" + out + "' --from 19000", &said), 2) << "the playback ends before";
    EXPECT_NE(said.find("frames"), std::string::npos) << said;

    EXPECT_EQ(read_text(out), old_bytes);
    EXPECT_EQ(folder_entries(folder), before) << "no GIF and no temporary file left";
}

TEST_F(RenderTest, BadArgumentsSayWhereTheHelpIs)
{
    std::string out = "'" + in_folder("out.gif") + "'";
    std::string file = "'" + chase + "'";
    for (const std::string& args : {file, file + " " + out + " extra", file + " " + out + " --from",
                                    file + " " + out + " --from ten", file + " " + out + " --to -1",
                                    file + " " + out + " --from 5 --to 4", file + " " + out + " --quarter",
                                    file + " '" + in_folder("out.avi") + "'", file + " '" + in_folder("gif") + "'",
                                    file + " " + out + " --scale 5", file + " " + out + " --scale 1",
                                    file + " " + out + " --half --scale 2", file + " " + out + " --hold -1",
                                    file + " " + out + " --hold 61", file + " " + out + " --hold soon",
                                    file + " " + out + " --threads 0", file + " " + out + " --threads many"}) {
        std::string said;
        EXPECT_EQ(render(args, &said), 2) << args;
        EXPECT_NE(said.find("Try 'discs-replay --help'."), std::string::npos) << args;
    }
    EXPECT_EQ(folder_entries(folder), std::set<std::string>{"chase.rep"});
}

// `script` gives the tool a terminal for its standard error.
TEST_F(RenderTest, ProgressShowsOnATerminal)
{
    std::string command = std::string(DISCS_REPLAY_TOOL) + " render '" + chase + "' '" + in_folder("out.gif") + "'";
    int status = -1;
    std::string seen = run_capturing("script -qec \"" + command + "\" /dev/null", status);
    ASSERT_EQ(status, 0) << seen;
    EXPECT_NE(seen.find('\r'), std::string::npos) << seen;
    EXPECT_NE(seen.find("100%"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" frames/s, 0:00 left"), std::string::npos) << "the rate and the time left: " << seen;
}

struct VideoFormat {
    const char* extension;
    const char* codec;
};
constexpr VideoFormat VIDEO_FORMATS[] = {{".mp4", "h264"}, {".webm", "vp9"}};

TEST_F(RenderTest, VideosShowEveryFrameTheGameDrewAtItsRate)
{
    std::vector<GameFrame> game = game_frames(chase);
    for (const VideoFormat& format : VIDEO_FORMATS) {
        SCOPED_TRACE(format.extension);
        std::string out = in_folder(std::string("chase") + format.extension);
        std::string said;
        ASSERT_EQ(render("'" + chase + "' '" + out + "' --hold 0", &said), 0) << said;
        EXPECT_EQ(said, "");
        std::map<std::string, std::string> got = probe(out);
        EXPECT_EQ(got["codec_name"], format.codec);
        EXPECT_EQ(got["pix_fmt"], "yuv420p");
        EXPECT_EQ(got["width"], std::to_string(SCREEN_WIDTH));
        EXPECT_EQ(got["height"], std::to_string(SCREEN_HEIGHT));
        EXPECT_EQ(got["r_frame_rate"], "50/1");
        EXPECT_EQ(got["avg_frame_rate"], "50/1") << "a constant rate";
        EXPECT_EQ(got["nb_read_frames"], std::to_string(game.size()));
        EXPECT_NEAR(std::stod(got["duration"]), static_cast<double>(game.size()) / FRAMES_PER_SECOND, 1e-6);
        expect_video_shows(out, game, 0);
    }
    Bytes mp4 = read_bytes(in_folder("chase.mp4"));
    EXPECT_LT(box_offset(mp4, "moov"), box_offset(mp4, "mdat")) << "a browser needs the index first";
}

TEST_F(RenderTest, VideosArePickedScaledAndHeld)
{
    std::vector<GameFrame> game = game_frames(chase);
    const int from = 10;
    const int to = 20;
    struct Case {
        std::string args;
        int width;
        int height;
        std::size_t frames;
    };
    const Case cases[] = {
        {"--hold 0 --from " + std::to_string(from) + " --to " + std::to_string(to), SCREEN_WIDTH, SCREEN_HEIGHT,
         static_cast<std::size_t>(to - from + 1)},
        {"", SCREEN_WIDTH, SCREEN_HEIGHT, game.size() + DEFAULT_HOLD_FRAMES},
        {"--hold 0.5", SCREEN_WIDTH, SCREEN_HEIGHT, game.size() + DEFAULT_HOLD_FRAMES / 4},
        {"--half --hold 0", HALF_WIDTH, HALF_HEIGHT, game.size()},
        {"--scale 2 --hold 0", 2 * SCREEN_WIDTH, 2 * SCREEN_HEIGHT, game.size()},
    };
    for (const VideoFormat& format : VIDEO_FORMATS)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.extension) + " " + c.args);
            std::string out = in_folder(std::string("out") + format.extension);
            ASSERT_EQ(render("'" + chase + "' '" + out + "' " + c.args), 0);
            std::map<std::string, std::string> got = probe(out);
            EXPECT_EQ(got["width"], std::to_string(c.width));
            EXPECT_EQ(got["height"], std::to_string(c.height));
            EXPECT_EQ(got["nb_read_frames"], std::to_string(c.frames));
        }
    std::string picked = in_folder("picked.mp4");
    ASSERT_EQ(render("'" + chase + "' '" + picked + "' --from " + std::to_string(from) + " --hold 0"), 0);
    expect_video_shows(picked, game, from);
}

// The frames at which a video's keyframes are, by ffprobe.
std::vector<int> keyframes(const std::string& video)
{
    int status = 0;
    std::string listing = run_capturing(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 '" + video + "'", status);
    std::vector<int> frames;
    for (const std::string& line : lines_of(listing)) {
        std::size_t comma = line.find(',');
        if (comma != std::string::npos && line.find('K', comma) != std::string::npos)
            frames.push_back(static_cast<int>(std::lround(std::stod(line.substr(0, comma)) * FRAMES_PER_SECOND)));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// A render in parts is one stream: the frame count, rate and length of one
// made in one part, a keyframe where each part begins, and every frame as
// close to the engine's as the same frame made in one part.
TEST_F(RenderTest, AVideoInPartsIsOneStreamAsOneInOnePartIs)
{
    std::string endless = in_folder("endless.rep");
    write_replay(endless, RECORDED_FRAMES, STRAIGHT_ROW, STRAIGHT_ROW, OUTSIDE_FIELD);
    const int from = 100;
    const int to = 299;
    const int parts = 4;
    const int held = 5;
    const std::string range = " --from " + std::to_string(from) + " --to " + std::to_string(to) + " --hold 0.1";
    for (const VideoFormat& format : VIDEO_FORMATS) {
        SCOPED_TRACE(format.extension);
        std::string whole = in_folder(std::string("whole") + format.extension);
        std::string split = in_folder(std::string("split") + format.extension);
        ASSERT_EQ(render("'" + endless + "' '" + whole + "'" + range + " --threads 1"), 0);
        ASSERT_EQ(render("'" + endless + "' '" + split + "'" + range + " --threads " + std::to_string(parts)), 0);
        std::map<std::string, std::string> one = probe(whole);
        std::map<std::string, std::string> got = probe(split);
        EXPECT_EQ(got["nb_read_frames"], std::to_string(to - from + 1 + held));
        for (const char* field : {"codec_name", "pix_fmt", "r_frame_rate", "avg_frame_rate", "nb_read_frames",
                                  "duration"})
            EXPECT_EQ(got[field], one[field]) << field;
        std::vector<int> keys = keyframes(split);
        std::vector<int> starts = part_starts(from, to, parts);
        EXPECT_EQ(starts.size(), std::size_t{parts});
        for (int start : starts)
            EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), start - from)) << "part from frame " << start;
        std::vector<double> in_one = frame_psnrs(whole, endless, from, to);
        std::vector<double> in_parts = frame_psnrs(split, endless, from, to);
        ASSERT_EQ(in_parts.size(), in_one.size());
        for (std::size_t k = 0; k < in_parts.size(); ++k) {
            EXPECT_GT(in_parts[k], MIN_FRAME_PSNR) << "frame " << from + static_cast<int>(k);
            EXPECT_NEAR(in_parts[k], in_one[k], MAX_PART_PSNR_DIFFERENCE) << "frame " << from + static_cast<int>(k);
        }
    }
}

// A video's peak memory, as the system counts the process's, stays within
// what --memory asks for: here just what the render reckons one part on
// one thread takes, and two parts on one thread each, so that the render
// must cut its parts and threads to them and a reckoning short of what an
// encoder takes shows here; and a GIF's, asked for what one thread takes,
// where a thread a core would take more.
TEST_F(RenderTest, ARenderKeepsWithinTheMemoryAskedFor)
{
#ifdef DISCS_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory is no render's";
#endif
    struct MemoryCase {
        const char* extension;
        long memory_mb;
    };
    constexpr MemoryCase CASES[] = {{".mp4", 57}, {".mp4", 78}, {".webm", 79}, {".webm", 122}, {".gif", 48}};
    constexpr long BYTES_PER_MB = 1000 * 1000;
    constexpr long BYTES_PER_MAXRSS_UNIT = 1024;
    std::string endless = in_folder("endless.rep");
    write_replay(endless, RECORDED_FRAMES, STRAIGHT_ROW, STRAIGHT_ROW, OUTSIDE_FIELD);
    for (const MemoryCase& c : CASES) {
        SCOPED_TRACE(std::string(c.extension) + " in " + std::to_string(c.memory_mb) + " MB");
        std::string out = in_folder(std::string("run") + c.extension);
        const std::string memory = std::to_string(c.memory_mb);
        pid_t child = fork();
        if (child == 0) {
            execl(DISCS_REPLAY_TOOL, DISCS_REPLAY_TOOL, "render", endless.c_str(), out.c_str(), "--to", "1099",
                  "--memory", memory.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(wait4(child, &status, 0, &usage), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_LE(usage.ru_maxrss * BYTES_PER_MAXRSS_UNIT, c.memory_mb * BYTES_PER_MB);
    }
}

TEST_F(RenderTest, GifBytesAreThoseOfTheRendererBeforeStreaming)
{
    std::string out = in_folder("pinned.gif");
    for (const PinnedGif& pinned : PINNED_GIFS) {
        ASSERT_EQ(render("'" + chase + "' '" + out + "' " + pinned.args), 0) << pinned.args;
        EXPECT_EQ(fnv1a(read_bytes(out)), pinned.hash) << pinned.args;
    }
}

// Each thread plays, draws and compresses runs of frames of its own, one
// after another, its playback going on from run to run: however many
// threads share them out, the bytes are the ones pinned.
TEST_F(RenderTest, AGifIsTheSameFileWhateverItsThreads)
{
    const PinnedGif& pinned = PINNED_GIFS[0];
    std::string out = in_folder("threads.gif");
    for (const char* threads : {"1", "2", "3", "16"}) {
        ASSERT_EQ(render("'" + chase + "' '" + out + "' " + pinned.args + " --threads " + threads), 0) << threads;
        EXPECT_EQ(fnv1a(read_bytes(out)), pinned.hash) << threads << " threads";
    }
}

// Every refusal leaves the replay and an existing OUT as they were, and no
// temporary file.
TEST_F(RenderTest, OutputsThePlayerWouldLoseAreRefused)
{
    Bytes replay = read_bytes(chase);
    ASSERT_EQ(mkdir(in_folder("folder.webm").c_str(), 0755), 0);
    std::ofstream(in_folder("notes.gif")) << "a text the player keeps";
    std::ofstream(in_folder("old.mp4"), std::ios::binary)
        .write(reinterpret_cast<const char*>(replay.data()), replay.size());
    std::map<std::string, Bytes> before = plain_files(folder);

    std::set<std::string> before_names = folder_entries(folder);

    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"'" + chase + "' '" + in_folder("notes.gif") + "'", "exists and is no GIF"},
        {"'" + chase + "' '" + in_folder("old.mp4") + "'", "exists and is no MP4"},
        {"'" + chase + "' '" + in_folder("missing/out.mp4") + "'", "cannot be written"},
        {"'" + chase + "' '" + in_folder("folder.webm") + "'", "cannot be written"},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(render(c.args, &said), 2) << c.args;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.args << ": " << said;
    }
    std::set<std::string> names = folder_entries(folder);
    EXPECT_EQ(names, before_names) << "no temporary file left";
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(read_bytes(in_folder(name)), bytes) << name;

    ASSERT_EQ(render("'" + chase + "' '" + in_folder("notes.gif") + "' --force"), 0);
    EXPECT_EQ(read_gif(in_folder("notes.gif")).frames.size(), game_frames(chase).size());
}

// No option lets the render write over the replay it reads, whatever path
// names it: with --force too, the replay stays byte for byte as it was.
TEST_F(RenderTest, TheReplayItselfIsNeverWrittenOver)
{
    ASSERT_EQ(mkdir(in_folder("sub").c_str(), 0755), 0);
    std::string as_gif = in_folder("replay.gif");
    ASSERT_EQ(std::system(("cp '" + chase + "' '" + as_gif + "'").c_str()), 0);
    ASSERT_EQ(symlink(chase.c_str(), in_folder("link.mp4").c_str()), 0);
    ASSERT_EQ(link(chase.c_str(), in_folder("hard.webm").c_str()), 0);
    // A replay that begins as an MP4 file does, which the format check
    // alone would let through.
    Bytes mp4_like = read_bytes(chase);
    std::memcpy(mp4_like.data() + 4, "ftyp", 4);
    std::string mp4_replay = in_folder("mp4like.rep");
    std::ofstream(mp4_replay, std::ios::binary).write(reinterpret_cast<const char*>(mp4_like.data()), mp4_like.size());
    ASSERT_EQ(symlink(mp4_replay.c_str(), in_folder("mp4like.mp4").c_str()), 0);
    std::string base = folder.substr(folder.find_last_of('/') + 1);
    std::map<std::string, Bytes> before = plain_files(folder);
    std::set<std::string> names = folder_entries(folder);

    // Each is run in the folder's sub-folder: FILE, then OUT.
    struct Case {
        std::string replay;
        std::string out;
    };
    const Case cases[] = {
        {"../replay.gif", "../replay.gif"},
        {"../replay.gif", "../sub/../replay.gif"},
        {"../replay.gif", "./../../" + base + "/replay.gif"},
        {"../replay.gif", as_gif},
        {as_gif, "/proc/self/cwd/../replay.gif"},
        {"../chase.rep", "../link.mp4"},
        {"../hard.webm", "../chase.rep.gif"},
        {"../chase.rep", "../hard.webm"},
        {"../mp4like.rep", "../mp4like.mp4"},
    };
    ASSERT_EQ(link(chase.c_str(), in_folder("chase.rep.gif").c_str()), 0);
    before["chase.rep.gif"] = read_bytes(chase);
    names.insert("chase.rep.gif");
    for (const Case& c : cases)
        for (const char* force : {"", " --force"}) {
            SCOPED_TRACE(c.replay + " " + c.out + force);
            std::string err = in_folder("stderr");
            int rc = std::system(("cd '" + in_folder("sub") + "' && " + DISCS_REPLAY_TOOL + " render '" + c.replay +
                                  "' '" + c.out + "' --to 10" + force + " 2>'" + err + "'")
                                     .c_str());
            std::string said = read_text(err);
            std::remove(err.c_str());
            EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2);
            EXPECT_NE(said.find("is the replay file itself"), std::string::npos) << said;
        }
    EXPECT_EQ(folder_entries(folder), names) << "no temporary file left";
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(read_bytes(in_folder(name)), bytes) << name;
}

TEST_F(RenderTest, AnOutputNameAsLongAsTheSystemAllowsIsWritten)
{
    constexpr std::size_t NAME_MAX_BYTES = 255;
    std::string name = std::string(NAME_MAX_BYTES - std::strlen(".gif"), 'n') + ".gif";
    ASSERT_EQ(render("'" + chase + "' '" + in_folder(name) + "'"), 0);
    EXPECT_EQ(folder_entries(folder), (std::set<std::string>{"chase.rep", name}));
}

// A long render stopped half-way, as by Ctrl-C or a logout, leaves no
// temporary file and the old output as it was.
TEST_F(RenderTest, AnInterruptedRenderLeavesNothing)
{
    std::string endless = in_folder("endless.rep");
    write_replay(endless, RECORDED_FRAMES, STRAIGHT_ROW, STRAIGHT_ROW, OUTSIDE_FIELD);
    std::string out = in_folder("run.mp4");
    render("'" + chase + "' '" + out + "'");
    Bytes old = read_bytes(out);
    std::set<std::string> before = folder_entries(folder);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        pid_t child = fork();
        if (child == 0) {
            execl(DISCS_REPLAY_TOOL, DISCS_REPLAY_TOOL, "render", endless.c_str(), out.c_str(), nullptr);
            _exit(127);
        }
        // Until the temporary file is there: the render is under way.
        ASSERT_TRUE(holds_within(RENDER_WAIT_S, [&] { return folder_entries(folder) != before; }))
            << "the render never started";
        kill(child, signal_number);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(folder_entries(folder), before);
        EXPECT_EQ(read_bytes(out), old);
    }
}

// A render stopped by SIGKILL, which no program can clean up after: its
// parts waited in files without names, so only the one temporary file of
// the output is left.
TEST_F(RenderTest, AKilledRenderInPartsLeavesOnlyItsOutputsTemporaryFile)
{
    std::string endless = in_folder("endless.rep");
    write_replay(endless, RECORDED_FRAMES, STRAIGHT_ROW, STRAIGHT_ROW, OUTSIDE_FIELD);
    std::set<std::string> before = folder_entries(folder);
    std::string out = in_folder("run.mp4");
    pid_t child = fork();
    if (child == 0) {
        execl(DISCS_REPLAY_TOOL, DISCS_REPLAY_TOOL, "render", endless.c_str(), out.c_str(), "--threads", "4", nullptr);
        _exit(127);
    }
    // Well into the parts' frames: a later part's spool holds some.
    ASSERT_TRUE(holds_within(RENDER_WAIT_S, [&] { return unnamed_bytes_held(child) > 0; }))
        << "no part of the render was spooled";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::set<std::string> left = folder_entries(folder);
    for (const std::string& name : before)
        left.erase(name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left.begin()->find("partial"), std::string::npos) << *left.begin();
}

// A disk that fills up during a render is said to be full, and nothing of
// the render stays on it. The small disk is a tmpfs in a mount namespace of
// the test's own.
TEST_F(RenderTest, AFullDiskIsSaidToBeFull)
{
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    std::string endless = in_folder("endless.rep");
    write_replay(endless, RECORDED_FRAMES, STRAIGHT_ROW, STRAIGHT_ROW, OUTSIDE_FIELD);
    std::string disk = in_folder("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    for (const char* extension : {".mp4", ".webm", ".gif"}) {
        SCOPED_TRACE(extension);
        std::string script = "mount -t tmpfs -o size=96k tmpfs '" + disk + "' && " + DISCS_REPLAY_TOOL + " render '" +
                             endless + "' '" + disk + "/run" + extension + "' --to 1999; echo status \\$?; ls -A '" +
                             disk + "'";
        int status = 0;
        std::string said = run_capturing("unshare -rm sh -c \"" + script + "\" 2>&1", status);
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        EXPECT_EQ(said.substr(said.find("status ")), "status 2\n") << "nothing left on the disk";
    }
}

} // namespace
