/*
 * Synthesises a 24-bar looping tune from sine waves and encodes it as Ogg Vorbis. compose() turns
 * the melody table into notes, plucks them into a dry buffer, mixes that with its echoes, lays
 * bass, drone and percussion over it bar by bar, and scales the peak. The instruments all add into
 * LoopBuffer, whose index wraps, so none of them checks for the end of the tune. OggWriter then
 * feeds the finished buffer to the encoder in a fixed order: headers, audio chunks, end-of-stream
 * mark, last page. The melody and bass tables must keep the same number of bars.
 */
#include "music.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBeatsPerMinute = 100;
// 100 beats a minute makes an eighth note a whole number of samples, so the
// loop point falls exactly on a sample.
constexpr int kEighth = kSampleRate * 60 / kBeatsPerMinute / 2;
// An eighth is 44100 * 60 / 100 / 2 = 13230 samples, so a bar is 105840 samples, or 2.4 seconds. A
// melody string of any other length would push the later bars out of step with the accompaniment.
constexpr int kEighthsPerBar = 8;
constexpr float kPi = 3.14159265358979f;
constexpr float kVorbisQuality = 0.4f;
constexpr int kOggSerial = 0x44697363;
constexpr int kEncodeChunk = 1024;
// About 1 dB below full scale, as lossy coding can lift the decoded peaks above the input's.
constexpr float kPeakLevel = 0.89f;

constexpr float kMelodyRoot = 392.0f; // G4
constexpr float kBassRoot = 98.0f;    // G2
constexpr std::array<int, 5> kPentatonic{0, 2, 4, 7, 9};

// One character per eighth: a digit starts a note on that step of the
// G pentatonic scale (0 = G4), '-' holds, '.' rests.
constexpr std::array<const char*, 24> kMelody{{
    "3-5-4-32", "1-2-3---", "3-2-1-02", "1-------",
    "3-5-6-54", "5-4-3---", "2-3-1-2.", "0-------",
    "5-6-7-6-", "5-4-5---", "6-5-4-35", "4-------",
    "3-4-5-43", "2-3-4---", "3-2-1-2-", "3-------",
    "3-5-4-32", "1-2-3---", "3-2-1-02", "1-------",
    "3-5-6-54", "5-4-3-21", "2-3-1-2.", "0-------",
}};
// Bass root of each bar in semitones from G2.
constexpr std::array<int, 24> kBassRoots{
    0, 0, -3, -5, 0, -3, -5, 0,
    -3, 0, -5, -3, 0, -3, -5, -5,
    0, 0, -3, -5, 0, -3, -5, 0,
};
// The 24 bars fall into three sections: 0 to 7, 8 to 15 and 16 to 23.
constexpr int kBarsPerSection = 8;

float semitones(float base, int steps) { return base * std::pow(2.0f, static_cast<float>(steps) / 12.0f); }

// Five degrees make an octave. Degree 7 is 12 * 1 + kPentatonic[2] = 16 semitones above the root,
// about 988 Hz. A negative degree would index outside the table.
float scale_step(int degree)
{
    return semitones(kMelodyRoot, 12 * (degree / 5) + kPentatonic[degree % 5]);
}

// A stereo buffer that wraps: a note ringing past the end sounds at the
// start, so the tune loops without a click or a gap.
class LoopBuffer {
public:
    explicit LoopBuffer(int frames) : left_(frames, 0.0f), right_(frames, 0.0f) {}
    int frames() const { return static_cast<int>(left_.size()); }
    // A pan of -1 is wholly left, 1 wholly right, and 0 gives each side half; 0.2 gives 0.4 left
    // and 0.6 right. The frame may run past the end but must not be negative, because a negative
    // remainder would turn into a huge index.
    void add(long frame, float value, float pan)
    {
        const size_t i = static_cast<size_t>(frame % frames());
        left_[i] += value * (1.0f - pan) * 0.5f;
        right_[i] += value * (1.0f + pan) * 0.5f;
    }
    void add_stereo(long frame, float l, float r)
    {
        const size_t i = static_cast<size_t>(frame % frames());
        left_[i] += l;
        right_[i] += r;
    }
    float left(long frame) const { return left_[static_cast<size_t>(frame % frames())]; }
    float right(long frame) const { return right_[static_cast<size_t>(frame % frames())]; }
    void normalise(float peak);

private:
    std::vector<float> left_;
    std::vector<float> right_;
};

// Finds the loudest sample on either side and scales both sides by one factor, which keeps the
// stereo balance.
void LoopBuffer::normalise(float peak)
{
    float loudest = 0.0f;
    for (size_t i = 0; i < left_.size(); ++i)
        loudest = std::max({loudest, std::fabs(left_[i]), std::fabs(right_[i])});
    // A silent buffer has no peak to scale from; going on would divide by zero.
    if (loudest <= 0.0f)
        return;
    const float k = peak / loudest;
    for (size_t i = 0; i < left_.size(); ++i) {
        left_[i] *= k;
        right_[i] *= k;
    }
}

// Start and length are in samples. The length is the held time only: pluck and bass add their own
// fade after it.
struct Note {
    long start;
    long length;
    float frequency;
    float gain;
    float pan;
};

// Full level up to length, then a straight fall to zero over fade seconds. With length 0.3 and
// fade 0.12, t = 0.36 gives 0.5. The max keeps later times from going negative and flipping the
// wave.
float release(float t, float length, float fade)
{
    return t < length ? 1.0f : std::max(0.0f, 1.0f - (t - length) / fade);
}

// Plucked zither-like string: decaying partials, a slight pitch fall on
// the attack and a late vibrato.
void pluck(LoopBuffer& out, const Note& n)
{
    constexpr int kPartials = 8;
    constexpr float kRing = 2.5f;
    const float length = static_cast<float>(n.length) / kSampleRate;
    // The extra 0.12 seconds match the fade passed to release below, so the note reaches silence
    // before the loop stops.
    const int frames = static_cast<int>((length + 0.12f) * kSampleRate);
    // Phases are accumulated sample by sample because the pitch changes during the note; computing
    // sin(f * t) with a moving f would make the phase jump.
    std::array<float, kPartials> phase{};
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        // The vibrato stays off for the first 0.25 seconds, then grows over a third of a second to
        // a depth of 0.3 percent.
        const float vibrato = 1.0f + 0.003f * std::min(1.0f, std::max(0.0f, t - 0.25f) * 3.0f) * std::sin(2 * kPi * 5.5f * t);
        const float bend = 1.0f + 0.01f * std::exp(-t * 30.0f);
        float v = 0.0f;
        for (int k = 1; k <= kPartials; ++k) {
            const float harmonic = static_cast<float>(k);
            // Partials are stretched slightly sharp, as on a stiff string: the 8th sounds at 8 *
            // 1.0056, about 8.045 times the base.
            phase[k - 1] += 2 * kPi * n.frequency * harmonic * (1.0f + 0.0007f * harmonic) * vibrato * bend / kSampleRate;
            // Higher partials die sooner: the decay rate is 4.1 for the first and 15.3 for the
            // eighth, so the tone mellows as it rings.
            v += std::sin(phase[k - 1]) * std::exp(-t * (kRing + 1.6f * harmonic)) / std::pow(harmonic, 1.3f);
        }
        // A 4 ms ramp from zero avoids a click at the start.
        const float attack = std::min(1.0f, t / 0.004f);
        out.add(n.start + i, v * attack * release(t, length, 0.12f) * n.gain, n.pan);
    }
}

void bass(LoopBuffer& out, const Note& n)
{
    const float length = static_cast<float>(n.length) / kSampleRate;
    const int frames = static_cast<int>((length + 0.08f) * kSampleRate);
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        // The pitch is constant here, so the phase can come straight from t, unlike in pluck.
        const float w = 2 * kPi * n.frequency * t;
        const float v = std::sin(w) + 0.35f * std::sin(2 * w) + 0.1f * std::sin(3 * w);
        const float env = std::min(1.0f, t / 0.01f) * std::exp(-t * 2.2f) * release(t, length, 0.08f);
        out.add(n.start + i, v * env * n.gain, n.pan);
    }
}

void drum(LoopBuffer& out, long start, float gain)
{
    const int frames = kSampleRate / 2;
    float phase = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        // The pitch drops from 115 Hz towards 55 Hz, which gives the thump, so the phase has to be
        // accumulated here too.
        phase += 2 * kPi * (55.0f + 60.0f * std::exp(-t * 25.0f)) / kSampleRate;
        out.add(start + i, std::sin(phase) * std::exp(-t * 9.0f) * gain, 0.0f);
    }
}

// The pitch argument multiplies both partials, so 1.25 raises the whole sound without changing its
// character. After a tenth of a second the slower partial is down to about 1 percent.
void woodblock(LoopBuffer& out, long start, float gain, float pitch, float pan)
{
    const int frames = kSampleRate / 10;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const float v = std::sin(2 * kPi * 1100.0f * pitch * t) * std::exp(-t * 45.0f) +
                        0.5f * std::sin(2 * kPi * 1710.0f * pitch * t) * std::exp(-t * 70.0f);
        out.add(start + i, v * gain, pan);
    }
}

// A gong marks each section: inharmonic partials, slow to die away.
void gong(LoopBuffer& out, long start, float gain)
{
    constexpr std::array<float, 6> kRatio{1.0f, 1.52f, 2.03f, 2.74f, 3.31f, 4.1f};
    constexpr std::array<float, 6> kLevel{1.0f, 0.6f, 0.45f, 0.3f, 0.2f, 0.12f};
    constexpr std::array<float, 6> kDecay{0.6f, 0.9f, 1.2f, 1.6f, 2.1f, 2.7f};
    const int frames = 4 * kSampleRate;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        float l = 0.0f;
        float r = 0.0f;
        for (size_t k = 0; k < kRatio.size(); ++k) {
            const float f = 2 * kPi * 110.0f * kRatio[k] * t;
            const float env = kLevel[k] * std::exp(-t * kDecay[k]);
            // Left and right are detuned by 0.1 percent in opposite directions, so the two sides
            // drift slowly against each other and the sound seems wide.
            l += std::sin(f * 0.999f) * env;
            r += std::sin(f * 1.001f) * env;
        }
        const float attack = std::min(1.0f, t / 0.03f);
        out.add_stereo(start + i, l * attack * gain, r * attack * gain);
    }
}

// A quiet root-and-fifth drone per bar, detuned between the channels.
void drone(LoopBuffer& out, long start, long length, float root, float gain)
{
    const float bar = static_cast<float>(length) / kSampleRate;
    for (long i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        // Half a sine over the bar starts and ends at zero, so one bar's drone hands over to the
        // next without a click even when the root changes.
        const float env = std::sin(kPi * t / bar);
        const float w = 2 * kPi * root * 2.0f * t;
        const float l = std::sin(w * 0.9985f) + 0.6f * std::sin(w * 1.5f * 0.9985f);
        const float r = std::sin(w * 1.0015f) + 0.6f * std::sin(w * 1.5f * 1.0015f);
        out.add_stereo(start + i, l * env * gain, r * env * gain);
    }
}

// Joins the bars into one string before scanning, so a hold could run over a bar line. A note
// covers its digit and the '-' characters after it: the opening "3-" lasts 2 eighths, or 26460
// samples. Rests produce no note; they only end the one before.
std::vector<Note> melody_notes()
{
    std::string steps;
    for (const char* bar : kMelody)
        steps += bar;
    std::vector<Note> notes;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] < '0' || steps[i] > '9')
            continue;
        size_t end = i + 1;
        while (end < steps.size() && steps[end] == '-')
            ++end;
        notes.push_back({static_cast<long>(i) * kEighth, static_cast<long>(end - i) * kEighth,
                         scale_step(steps[i] - '0'), 0.5f, 0.2f});
    }
    return notes;
}

// Two echoes of the melody on the other side give it room.
void add_with_echo(LoopBuffer& out, const LoopBuffer& dry)
{
    // Three eighths are 39690 samples, or 0.9 seconds.
    constexpr long kDelay = 3L * kEighth;
    for (long i = 0; i < dry.frames(); ++i) {
        // Adding a whole loop before subtracting the delay keeps the index positive; at i = 0 the
        // first echo reads near the end of the tune, so the echoes wrap as well. The loop must be
        // longer than both delays together.
        const long back = i + dry.frames();
        // The first echo comes from the opposite channel and the fainter second from the same one,
        // so the repeats bounce across. The dry and output buffers must differ, or echoes would be
        // read from samples already mixed.
        const float l = dry.left(i) + 0.28f * dry.right(back - kDelay) + 0.1f * dry.left(back - 2 * kDelay);
        const float r = dry.right(i) + 0.28f * dry.left(back - kDelay) + 0.1f * dry.right(back - 2 * kDelay);
        out.add_stereo(i, l, r);
    }
}

// Adds everything but the melody for one bar. The bass plays the root for 3 eighths, the root
// again for 1, then the fifth and the octave for 2 each, filling all 8. The bar must be a valid
// index into kBassRoots.
void accompany_bar(LoopBuffer& out, int bar)
{
    const long start = static_cast<long>(bar) * kEighthsPerBar * kEighth;
    const float root = semitones(kBassRoot, kBassRoots[static_cast<size_t>(bar)]);
    const bool middle_section = bar / kBarsPerSection == 1;
    const auto at = [start](int eighth) { return start + static_cast<long>(eighth) * kEighth; };

    bass(out, {at(0), 3L * kEighth, root, 0.55f, -0.1f});
    bass(out, {at(3), kEighth, root, 0.3f, -0.1f});
    bass(out, {at(4), 2L * kEighth, semitones(root, 7), 0.45f, -0.1f});
    bass(out, {at(6), 2L * kEighth, semitones(root, 12), 0.3f, -0.1f});
    drone(out, start, kEighthsPerBar * kEighth, root, 0.05f);

    drum(out, at(0), 0.6f);
    if (middle_section)
        drum(out, at(5), 0.35f);
    woodblock(out, at(2), 0.22f, 1.0f, -0.4f);
    woodblock(out, at(6), 0.22f, 1.0f, -0.4f);
    woodblock(out, at(7), 0.12f, 1.25f, 0.4f);
    if (bar % kBarsPerSection == 0)
        gong(out, start, 0.16f);
}

// The melody gets its own buffer so that the echo does not touch bass or drums. Normalising comes
// last, because the level is known only once every layer is in.
LoopBuffer compose()
{
    const int bars = static_cast<int>(kMelody.size());
    LoopBuffer mix(bars * kEighthsPerBar * kEighth);
    LoopBuffer lead(mix.frames());
    for (const Note& n : melody_notes())
        pluck(lead, n);
    add_with_echo(mix, lead);
    for (int bar = 0; bar < bars; ++bar)
        accompany_bar(mix, bar);
    mix.normalise(kPeakLevel);
    return mix;
}

// Owns the output file and the libvorbis and libogg state for one stream. Copying is disabled
// because a copy would release the same handles twice.
class OggWriter {
public:
    explicit OggWriter(const std::string& path);
    ~OggWriter();
    OggWriter(const OggWriter&) = delete;
    OggWriter& operator=(const OggWriter&) = delete;

    void write(const LoopBuffer& audio);

private:
    void write_headers();
    void drain();
    void write_page(const ogg_page& page);

    std::FILE* file_;
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
};

OggWriter::OggWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb"))
{
    if (!file_)
        throw std::runtime_error("cannot write " + path);
    // The setup order matters: the info must be configured before the analysis state is built on
    // it, and the block is built on that state.
    vorbis_info_init(&info_);
    if (vorbis_encode_init_vbr(&info_, 2, kSampleRate, kVorbisQuality))
        throw std::runtime_error("vorbis encoder refused the settings");
    vorbis_comment_init(&comment_);
    vorbis_comment_add_tag(&comment_, "TITLE", "Authentically Chinese");
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    // A fixed serial number: the usual random one would change the file.
    ogg_stream_init(&stream_, kOggSerial);
}

// Releases in the reverse order of setup, with the info last because the analysis state refers to
// it.
OggWriter::~OggWriter()
{
    ogg_stream_clear(&stream_);
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    std::fclose(file_);
}

void OggWriter::write_page(const ogg_page& page)
{
    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file_);
    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file_);
}

// A Vorbis stream must open with these three packets in this order. Flushing instead of waiting
// for full pages makes the audio start on a fresh page, as the format requires.
void OggWriter::write_headers()
{
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &id);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page))
        write_page(page);
}

// Moves whatever the encoder has ready into the file: blocks become packets and packets become
// pages. One chunk may yield no block at all, and a partly filled page stays in the stream for the
// next call.
void OggWriter::drain()
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
        vorbis_analysis(&block_, nullptr);
        vorbis_bitrate_addblock(&block_);
        while (vorbis_bitrate_flushpacket(&dsp_, &packet)) {
            ogg_stream_packetin(&stream_, &packet);
            while (ogg_stream_pageout(&stream_, &page))
                write_page(page);
        }
    }
}

void OggWriter::write(const LoopBuffer& audio)
{
    write_headers();
    for (int done = 0; done < audio.frames(); done += kEncodeChunk) {
        // The last chunk is shorter: 2540160 frames leave 640 after 2480 full chunks.
        const int n = std::min(kEncodeChunk, audio.frames() - done);
        float** buffer = vorbis_analysis_buffer(&dsp_, n);
        for (int i = 0; i < n; ++i) {
            buffer[0][i] = audio.left(done + i);
            buffer[1][i] = audio.right(done + i);
        }
        vorbis_analysis_wrote(&dsp_, n);
        drain();
    }
    // Reporting zero samples marks the end of the stream, so the encoder gives up its remaining
    // blocks to the next drain.
    vorbis_analysis_wrote(&dsp_, 0);
    drain();
    ogg_page page;
    // pageout holds back a page that is not yet full, so the tail has to be forced out.
    while (ogg_stream_flush(&stream_, &page))
        write_page(page);
    // The error flag stays set once a write has failed, so one test here covers the fwrite calls
    // in write_page.
    if (std::ferror(file_))
        throw std::runtime_error("writing the tune failed");
}

} // namespace

void make_title_music(const std::string& path)
{
    // The writer is a temporary: it is destroyed at the end of this statement, which closes the
    // file.
    OggWriter(path).write(compose());
}
