#include "video_render.h"

#include <allegro.h>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "Engine.h"
#include "platform/safe_file.h"

namespace {

constexpr int MS_PER_SECOND = 1000;
constexpr AVRational FRAME_TIME{FRAME_MS, MS_PER_SECOND};
constexpr AVRational FRAME_RATE{MS_PER_SECOND, FRAME_MS};
constexpr int IO_BUFFER_BYTES = 1 << 16;
// A frame of 640x480 keeps only a few threads busy; more of them wait on
// each other's rows and cost memory.
constexpr int ENCODER_THREADS = 4;
constexpr AVPixelFormat VIDEO_PIXELS = AV_PIX_FMT_YUV420P;
constexpr int FULL_RANGE = 1;
constexpr int LIMITED_RANGE = 0;
constexpr int NEUTRAL = 1 << 16; // swscale's contrast and saturation of 1

struct Option {
    const char* name;
    const char* value;
};

struct KindSettings {
    const char* muxer;
    const char* encoder;
    std::vector<Option> encoder_options;
    std::vector<Option> muxer_options;
};

// The encoders' speed and quality, measured on whole games: the small score
// text stays legible, and a whole game encodes to H.264 in under a tenth of
// its playing time into some 40 MB. Background the discs uncover was mostly
// in view a few frames before, which four reference frames find. VP9 is
// several times slower at any setting; its fastest mode still takes less
// than half the playing time.
KindSettings settings_of(VideoKind kind)
{
    if (kind == VideoKind::MP4)
        return {"mp4", "libx264", {{"preset", "veryfast"}, {"crf", "26"}, {"refs", "4"}}, {{"movflags", "+faststart"}}};
    return {"webm",
            "libvpx-vp9",
            {{"deadline", "realtime"}, {"cpu-used", "8"}, {"crf", "40"}, {"b", "0"}, {"row-mt", "1"}},
            {}};
}

// The game's 16-bit pixels as 32-bit BGRA, from what the game's colour
// layout says of each value. Expanding by a table costs a lookup a pixel;
// swscale's own reading of 16-bit pixels costs more than the encoding.
constexpr AVPixelFormat EXPANDED_PIXELS = AV_PIX_FMT_BGRA;
constexpr int PIXEL_VALUES = 1 << 16;

std::vector<uint32_t> expansion_table()
{
    std::vector<uint32_t> table(PIXEL_VALUES);
    for (int pixel = 0; pixel < PIXEL_VALUES; ++pixel) {
        uint8_t bgra[] = {static_cast<uint8_t>(getb16(pixel)), static_cast<uint8_t>(getg16(pixel)),
                          static_cast<uint8_t>(getr16(pixel)), UINT8_MAX};
        std::memcpy(&table[static_cast<std::size_t>(pixel)], bgra, sizeof(bgra));
    }
    return table;
}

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

AVDictionary* dictionary_of(const std::vector<Option>& options)
{
    AVDictionary* dictionary = nullptr;
    for (const Option& option : options)
        av_dict_set(&dictionary, option.name, option.value, 0);
    return dictionary;
}

int write_packet(void* opaque, uint8_t* data, int size)
{
    auto* out = static_cast<ReplacementFile*>(opaque);
    return out->write(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

int64_t seek_to(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<ReplacementFile*>(opaque);
    if (whence == AVSEEK_SIZE)
        return out->size();
    int64_t at = out->seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EIO) : at;
}

} // namespace

// The muxer writes through an I/O context of ours into the replacement
// file; the MP4 muxer's second pass, which moves the index to the front,
// reads the temporary file back by its name.
struct VideoSink::Encoder {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* convert = nullptr;
    std::vector<uint32_t> expansion = expansion_table();
    std::vector<uint32_t> expanded = std::vector<uint32_t>(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    int64_t next_pts = 0;

    Encoder(VideoKind kind, FrameScale scale, ReplacementFile& out)
    {
        av_log_set_level(AV_LOG_ERROR);
        KindSettings settings = settings_of(kind);
        check(avformat_alloc_output_context2(&format, nullptr, settings.muxer, out.temp_path().c_str()),
              "cannot make the container");
        auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_BYTES));
        io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, &out, nullptr, write_packet, seek_to);
        if (!io) {
            av_free(buffer);
            throw SinkFailure("out of memory");
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        open_encoder(settings, scale);
        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            throw SinkFailure("out of memory");
        check(avcodec_parameters_from_context(stream->codecpar, codec), "cannot describe the video");
        stream->time_base = FRAME_TIME;
        stream->avg_frame_rate = FRAME_RATE;
        AVDictionary* muxer_options = dictionary_of(settings.muxer_options);
        int status = avformat_write_header(format, &muxer_options);
        av_dict_free(&muxer_options);
        check(status, "cannot start the file");
        open_converter(scale);
        packet = av_packet_alloc();
        if (!packet)
            throw SinkFailure("out of memory");
    }

    ~Encoder()
    {
        av_packet_free(&packet);
        av_frame_free(&picture);
        sws_freeContext(convert);
        avcodec_free_context(&codec);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
        avformat_free_context(format);
    }

    void open_encoder(const KindSettings& settings, FrameScale scale)
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder);
        if (!encoder)
            throw SinkFailure(std::string("FFmpeg has no ") + settings.encoder + " encoder");
        codec = avcodec_alloc_context3(encoder);
        if (!codec)
            throw SinkFailure("out of memory");
        codec->width = scale.width();
        codec->height = scale.height();
        codec->time_base = FRAME_TIME;
        codec->framerate = FRAME_RATE;
        codec->pix_fmt = VIDEO_PIXELS;
        codec->thread_count = ENCODER_THREADS;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = dictionary_of(settings.encoder_options);
        int status = avcodec_open2(codec, encoder, &options);
        av_dict_free(&options);
        check(status, "cannot start the encoder");
    }

    void open_converter(FrameScale scale)
    {
        // Nearest neighbour for an enlargement; otherwise a block mean, also
        // for the chroma of a frame of the game's size.
        int flags = scale.up > 1 ? SWS_POINT : SWS_AREA;
        convert = sws_getContext(SCREEN_WIDTH, SCREEN_HEIGHT, EXPANDED_PIXELS, scale.width(), scale.height(),
                                 VIDEO_PIXELS, flags | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!convert)
            throw SinkFailure("cannot convert the game's pixels");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(convert, bt709, FULL_RANGE, bt709, LIMITED_RANGE, 0, NEUTRAL, NEUTRAL);
        picture = av_frame_alloc();
        if (!picture)
            throw SinkFailure("out of memory");
        picture->format = VIDEO_PIXELS;
        picture->width = scale.width();
        picture->height = scale.height();
        check(av_frame_get_buffer(picture, 0), "out of memory");
    }

    // The frame to the encoder, and what it gives back to the file.
    void encode(AVFrame* frame)
    {
        check(avcodec_send_frame(codec, frame), "encoding failed");
        int status;
        while ((status = avcodec_receive_packet(codec, packet)) == 0) {
            packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "the file cannot be written");
        }
        if (status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            check(status, "encoding failed");
    }

    // The one colour conversion of a frame: the game's pixels expanded,
    // then converted to the video's and scaled in one pass.
    void convert_frame(const BITMAP* frame)
    {
        // The encoder may still hold the picture of the frame before.
        check(av_frame_make_writable(picture), "out of memory");
        uint32_t* out = expanded.data();
        for (int y = 0; y < SCREEN_HEIGHT; ++y, out += SCREEN_WIDTH) {
            const auto* row = reinterpret_cast<const uint16_t*>(frame->line[y]);
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                out[x] = expansion[row[x]];
        }
        const uint8_t* rows[] = {reinterpret_cast<const uint8_t*>(expanded.data())};
        const int stride[] = {SCREEN_WIDTH * static_cast<int>(sizeof(uint32_t))};
        sws_scale(convert, rows, stride, 0, SCREEN_HEIGHT, picture->data, picture->linesize);
    }

    // The picture as the next frame; sent again, it holds the last frame.
    void send_picture()
    {
        picture->pts = next_pts++;
        encode(picture);
    }
};

VideoSink::VideoSink(VideoKind kind, FrameScale scale, ReplacementFile& out)
    : encoder_(std::make_unique<Encoder>(kind, scale, out))
{
}

VideoSink::~VideoSink() = default;

void VideoSink::add_frame(const BITMAP* frame)
{
    encoder_->convert_frame(frame);
    encoder_->send_picture();
}

void VideoSink::finish(int hold_frames)
{
    Encoder& e = *encoder_;
    for (int k = 0; k < hold_frames; ++k)
        e.send_picture();
    e.encode(nullptr);
    check(av_write_trailer(e.format), "the file cannot be finished");
    avio_flush(e.io);
    if (e.io->error < 0)
        check(e.io->error, "the file cannot be written");
}
