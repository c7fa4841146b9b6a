#include "video_render.h"

#include <algorithm>
#include <allegro.h>
#include <array>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "rules/engine.h"
#include "channel.h"
#include "system/safe_file.h"
#include "playback_frames.h"
#include "yuv_conversion.h"

namespace {

constexpr AVRational FRAME_TIME{FRAME_MS, MS_PER_SECOND};
constexpr AVRational FRAME_RATE{MS_PER_SECOND, FRAME_MS};
constexpr int IO_BUFFER_BYTES = 1 << 16;
constexpr AVPixelFormat VIDEO_PIXELS = AV_PIX_FMT_YUV420P;
// Converted frames waiting for their encoder: enough that neither side
// waits on the other's uneven frames, few enough to keep memory flat.
constexpr std::size_t FRAMES_IN_FLIGHT = 3;
// The pictures a part fills and its encoder gives back, made once: those in
// flight, the one being drawn and the one the encoder holds, which is the
// last frame's for the hold. The encoders copy a frame in as it is sent.
constexpr std::size_t PICTURES = FRAMES_IN_FLIGHT + 2;
// VP9 shares a frame out by its columns of tiles, each at least 256
// pixels wide, and by rows within them: a thread for each column, two at
// the least, kept an encoder busiest at half, the game's size and twice it,
// and each thread more made it slower and took some 6 MB.
constexpr int VP9_NARROWEST_TILE = 256;
constexpr int VP9_FEWEST_BUSY_THREADS = 2;

} // namespace

// The encoders' speed and quality, measured on whole games: the small score
// text stays legible, and a whole game encodes to H.264 in some 11 s on
// seven cores into some 34 MB. A frame is the still background, the score
// and discs gliding across it. Background the discs uncover was mostly in
// view a few frames before, which four reference frames find. x264's
// macroblock tree and adaptive quantisation give the dark, still background
// bits the discs' edges then lack: without the tree and at half the
// adaptive strength a file of the same size is about 1 dB nearer the game's
// frames, which pays for the quickest subpixel search (subme 1, a fifth of
// the time). One B-frame between every two others, always, makes the file
// some 5 % smaller for little time, where choosing them frame by frame only
// cost time. At crf 30 a whole game's file is then some 7 % smaller and
// 0.2 dB nearer the game's frames than the slower settings made at crf 26.
// Without the tree x264 needs no frame ahead but the B-frame's, and fades,
// which weighted prediction looks for, there are none. VP9 is several times
// slower at any setting; its fastest mode still takes less than half the
// playing time. In that mode it looks at no frame ahead, so the frames it
// would hold back for it only took memory: the frames it makes are the same
// without them. Its speed 9, which FFmpeg takes only by the older name
// "speed", costs a quarter less than 8 at a little less quality, and tuning
// for screen content more than wins that back: sharp sprites over a still
// background are what it is made for. A whole game then is 9 % smaller at
// 0.2 dB more than at speed 8 untuned, for 15 % less work.
KindSettings settings_of(VideoKind kind)
{
    if (kind == VideoKind::MP4)
        return {"mp4",
                "libx264",
                {{"preset", "veryfast"},
                 {"crf", "30"},
                 {"refs", "4"},
                 {"x264-params", "subme=1:bframes=1:b-adapt=0:mbtree=0:rc-lookahead=0:aq-strength=0.5:weightp=0"}},
                {{"movflags", "+faststart"}}};
    return {"webm",
            "libvpx-vp9",
            {{"deadline", "realtime"},
             {"speed", "9"},
             {"tune-content", "screen"},
             {"crf", "40"},
             {"b", "0"},
             {"row-mt", "1"},
             {"lag-in-frames", "0"}},
            {}};
}

namespace {

std::string error_text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

int check(int status, const char* doing)
{
    if (status < 0)
        throw SinkFailure(std::string(doing) + ": " + error_text(status));
    return status;
}

template <typename Pointer>
Pointer* made(Pointer* pointer)
{
    if (!pointer)
        throw SinkFailure("out of memory");
    return pointer;
}

AVDictionary* dictionary_of(const std::vector<Option>& options)
{
    AVDictionary* dictionary = nullptr;
    for (const Option& option : options)
        av_dict_set(&dictionary, option.name, option.value, 0);
    return dictionary;
}

// A failed write says why, a full disk as a full disk.
int write_packet(void* opaque, uint8_t* data, int size)
{
    auto* out = static_cast<ReplacementFile*>(opaque);
    return out->write(data, static_cast<std::size_t>(size)) ? size : AVERROR(errno);
}

int64_t seek_to(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<ReplacementFile*>(opaque);
    if (whence == AVSEEK_SIZE)
        return out->size();
    int64_t at = out->seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Picture = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

using PacketTaker = std::function<void(AVPacket* packet)>;

Picture new_picture(FrameScale scale)
{
    Picture picture(made(av_frame_alloc()));
    picture->format = VIDEO_PIXELS;
    picture->width = scale.width();
    picture->height = scale.height();
    check(av_frame_get_buffer(picture.get(), 0), "out of memory");
    return picture;
}

// One part's encoder; its packets' times are in frames.
class PartEncoder {
public:
    PartEncoder(const KindSettings& settings, const VideoRequest& request, bool global_header)
        : packet_(made(av_packet_alloc()))
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder);
        if (!encoder)
            throw SinkFailure(std::string("FFmpeg has no ") + settings.encoder + " encoder");
        codec_ = made(avcodec_alloc_context3(encoder));
        codec_->width = request.scale.width();
        codec_->height = request.scale.height();
        codec_->time_base = FRAME_TIME;
        codec_->framerate = FRAME_RATE;
        codec_->pix_fmt = VIDEO_PIXELS;
        codec_->thread_count = request.encoder_threads;
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_primaries = AVCOL_PRI_BT709;
        codec_->color_trc = AVCOL_TRC_BT709;
        if (global_header)
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = dictionary_of(settings.encoder_options);
        int status = avcodec_open2(codec_, encoder, &options);
        av_dict_free(&options);
        check(status, "cannot start the encoder");
    }
    ~PartEncoder() { avcodec_free_context(&codec_); }
    PartEncoder(const PartEncoder&) = delete;
    PartEncoder& operator=(const PartEncoder&) = delete;

    const AVCodecContext* context() const { return codec_; }

    // The frame, or the end when null, and what the encoder gives back.
    void encode(const AVFrame* frame, const PacketTaker& take)
    {
        check(avcodec_send_frame(codec_, frame), "encoding failed");
        int status;
        while ((status = avcodec_receive_packet(codec_, packet_.get())) == 0) {
            packet_->duration = 1;
            take(packet_.get());
            av_packet_unref(packet_.get());
        }
        if (status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            check(status, "encoding failed");
    }

    bool same_headers(const PartEncoder& other) const
    {
        return codec_->extradata_size == other.codec_->extradata_size &&
               (codec_->extradata_size == 0 ||
                std::memcmp(codec_->extradata, other.codec_->extradata,
                            static_cast<std::size_t>(codec_->extradata_size)) == 0);
    }

private:
    AVCodecContext* codec_ = nullptr;
    Packet packet_;
};

// The file's one container, written through an I/O context of ours into
// the replacement file; the MP4 muxer's second pass, which moves the index
// to the front, reads the temporary file back by its name.
class Muxer {
public:
    Muxer(const KindSettings& settings, ReplacementFile& out)
    {
        check(avformat_alloc_output_context2(&format_, nullptr, settings.muxer, out.temp_path().c_str()),
              "cannot make the container");
        auto* buffer = static_cast<unsigned char*>(made(av_malloc(IO_BUFFER_BYTES)));
        io_ = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, &out, nullptr, write_packet, seek_to);
        if (!io_) {
            av_free(buffer);
            throw SinkFailure("out of memory");
        }
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    ~Muxer()
    {
        if (io_)
            av_freep(&io_->buffer);
        avio_context_free(&io_);
        avformat_free_context(format_);
    }
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    bool needs_global_header() const { return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

    void start(const KindSettings& settings, const PartEncoder& encoder)
    {
        stream_ = made(avformat_new_stream(format_, nullptr));
        check(avcodec_parameters_from_context(stream_->codecpar, encoder.context()), "cannot describe the video");
        stream_->time_base = FRAME_TIME;
        stream_->avg_frame_rate = FRAME_RATE;
        AVDictionary* options = dictionary_of(settings.muxer_options);
        int status = avformat_write_header(format_, &options);
        av_dict_free(&options);
        check(status, "cannot start the file");
    }

    void write(AVPacket* packet)
    {
        av_packet_rescale_ts(packet, FRAME_TIME, stream_->time_base);
        packet->stream_index = stream_->index;
        check(av_interleaved_write_frame(format_, packet), "the file cannot be written");
    }

    void finish()
    {
        check(av_write_trailer(format_), "the file cannot be finished");
        avio_flush(io_);
        if (io_->error < 0)
            check(io_->error, "the file cannot be written");
    }

private:
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVStream* stream_ = nullptr;
};

[[noreturn]] void spool_failed()
{
    throw SinkFailure(std::string("a part cannot be kept: ") + std::strerror(errno));
}

// A later part's packets until the parts before it are in the file: in a
// file of the output's folder that has no name, so that nothing is left of
// it however the render ends, and the memory stays small.
class PacketSpool {
public:
    explicit PacketSpool(const std::string& folder)
    {
        int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
        file_ = fd >= 0 ? fdopen(fd, "w+b") : std::tmpfile();
        if (!file_) {
            if (fd >= 0)
                close(fd);
            spool_failed();
        }
    }
    ~PacketSpool() { std::fclose(file_); }
    PacketSpool(const PacketSpool&) = delete;
    PacketSpool& operator=(const PacketSpool&) = delete;

    void put(const AVPacket* packet)
    {
        Header header{packet->pts, packet->dts, packet->duration, packet->size, packet->flags};
        if (std::fwrite(&header, sizeof(header), 1, file_) != 1 ||
            std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size), file_) !=
                static_cast<std::size_t>(packet->size))
            spool_failed();
    }

    void replay(const PacketTaker& take)
    {
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
            spool_failed();
        Packet packet(made(av_packet_alloc()));
        Header header;
        while (std::fread(&header, sizeof(header), 1, file_) == 1) {
            check(av_new_packet(packet.get(), header.size), "out of memory");
            if (std::fread(packet->data, 1, static_cast<std::size_t>(header.size), file_) !=
                static_cast<std::size_t>(header.size))
                spool_failed();
            packet->pts = header.pts;
            packet->dts = header.dts;
            packet->duration = header.duration;
            packet->flags = header.flags;
            take(packet.get());
            av_packet_unref(packet.get());
        }
        if (std::ferror(file_))
            spool_failed();
    }

private:
    struct Header {
        int64_t pts;
        int64_t dts;
        int64_t duration;
        int size;
        int flags;
    };
    FILE* file_ = nullptr;
};

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Frames first..last of the render, the last of them held hold frames.
struct PartRange {
    int first;
    int last;
    int hold;
};

std::vector<PartRange> split(const VideoRequest& request)
{
    std::vector<int> starts = part_starts(request.first, request.last, request.parts);
    std::vector<PartRange> ranges;
    for (std::size_t p = 0; p < starts.size(); ++p)
        ranges.push_back({starts[p], p + 1 < starts.size() ? starts[p + 1] - 1 : request.last, 0});
    ranges.back().hold = request.hold_frames;
    return ranges;
}

// Whatever a thread of the render meets first ends the others, and is
// what the render reports.
class Failure {
public:
    void note(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_)
            error_ = error;
        failed_ = true;
    }
    bool failed() const { return failed_; }
    void rethrow() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
};

// One part: its frames drawn and converted here, encoded on a thread of
// their own, the packets to take.
class PartRender {
public:
    PartRender(const VideoRequest& request, const PartRange& range, const Recording& recording,
               const FrameRenderer& renderer, const KindSettings& settings, bool global_header)
        : request_(request), range_(range), frames_(recording, renderer), encoder_(settings, request, global_header),
          conversion_(request.scale)
    {
    }

    PartEncoder& encoder() { return encoder_; }

    void run(const PacketTaker& take, const FrameDone& done, Failure& failure)
    {
        Channel<Picture> converted(FRAMES_IN_FLIGHT);
        Channel<Picture> emptied(PICTURES);
        for (std::size_t k = 0; k < PICTURES; ++k)
            emptied.push(new_picture(request_.scale));
        std::thread encoding([&] {
            try {
                encode_all(converted, emptied, take, done);
            } catch (...) {
                failure.note(std::current_exception());
            }
            converted.close();
            emptied.close();
        });
        try {
            int frame = range_.first;
            frames_.play(range_.first, range_.last, [&](const BITMAP* drawn) {
                Picture picture;
                if (failure.failed() || !emptied.pop(picture))
                    return false;
                check(av_frame_make_writable(picture.get()), "out of memory");
                convert(drawn, picture.get());
                picture->pts = frame++ - request_.first;
                return converted.push(std::move(picture));
            });
        } catch (...) {
            failure.note(std::current_exception());
        }
        converted.close();
        encoding.join();
    }

private:
    const VideoRequest& request_;
    PartRange range_;
    PlaybackFrames frames_;
    PartEncoder encoder_;
    YuvConversion conversion_;

    void convert(const BITMAP* drawn, AVFrame* picture) const
    {
        std::array<const std::uint16_t*, SCREEN_HEIGHT> rows;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            rows[static_cast<std::size_t>(y)] = reinterpret_cast<const std::uint16_t*>(drawn->line[y]);
        conversion_.convert(rows.data(), picture->data, picture->linesize);
    }

    void encode_all(Channel<Picture>& converted, Channel<Picture>& emptied, const PacketTaker& take,
                    const FrameDone& done)
    {
        Picture picture;
        Picture last;
        while (converted.pop(picture)) {
            if (last)
                emptied.push(std::move(last));
            encoder_.encode(picture.get(), take);
            done();
            last = std::move(picture);
        }
        if (last)
            for (int k = 1; k <= range_.hold; ++k) {
                last->pts++;
                encoder_.encode(last.get(), take);
            }
        encoder_.encode(nullptr, take);
    }
};

} // namespace

// A frame's drawing and encoding cost about as much as FRAME_WORK discs
// more than the discs it shows, as timed on a whole game: its last thousand
// frames, a hundred discs each, take some three times its first thousand.
std::vector<int> part_starts(int first, int last, int parts)
{
    constexpr long long FRAME_WORK = 40;
    auto work_of = [](int frame) { return FRAME_WORK + discs_for_score(frame); };
    long long total = 0;
    for (int frame = first; frame <= last; ++frame)
        total += work_of(frame);
    parts = std::max(1, std::min(parts, last - first + 1));
    std::vector<int> starts = {first};
    long long done = 0;
    for (int frame = first; frame <= last && static_cast<int>(starts.size()) < parts; ++frame) {
        if (done * parts >= total * static_cast<long long>(starts.size()) && frame > starts.back())
            starts.push_back(frame);
        done += work_of(frame);
    }
    return starts;
}

int busy_encoder_threads(const VideoRequest& request)
{
    if (request.kind == VideoKind::MP4)
        return INT_MAX;
    int columns = 1;
    while (request.scale.width() / (2 * columns) >= VP9_NARROWEST_TILE)
        columns *= 2;
    return std::max(VP9_FEWEST_BUSY_THREADS, columns);
}

void render_video(const VideoRequest& request, const Recording& recording, const FrameRenderer& renderer,
                  ReplacementFile& out, const FrameDone& done)
{
    av_log_set_level(AV_LOG_ERROR);
    KindSettings settings = settings_of(request.kind);
    Muxer muxer(settings, out);
    std::vector<std::unique_ptr<PartRender>> parts;
    std::vector<std::unique_ptr<PacketSpool>> spools;
    for (const PartRange& range : split(request)) {
        parts.push_back(
            std::make_unique<PartRender>(request, range, recording, renderer, settings, muxer.needs_global_header()));
        if (!parts.back()->encoder().same_headers(parts.front()->encoder()))
            throw SinkFailure("the parts' encoders disagree on the stream's headers");
        if (parts.size() > 1)
            spools.push_back(std::make_unique<PacketSpool>(folder_of(out.temp_path())));
    }
    muxer.start(settings, parts.front()->encoder());

    Failure failure;
    std::vector<std::thread> threads;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        PacketTaker take = p == 0 ? PacketTaker([&](AVPacket* packet) { muxer.write(packet); })
                                  : PacketTaker([spool = spools[p - 1].get()](AVPacket* packet) { spool->put(packet); });
        threads.emplace_back([&, p, take] { parts[p]->run(take, done, failure); });
    }
    for (std::thread& thread : threads)
        thread.join();
    failure.rethrow();
    for (const auto& spool : spools)
        spool->replay([&](AVPacket* packet) { muxer.write(packet); });
    muxer.finish();
}
