#include "platform/audio/audio_decoder.h"

#include "platform/audio/resampler.h"

#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace trelbo {

namespace {

// A demuxer passes when any of its names is listed: "mov" admits the MP4 family (M4A).
constexpr char formatWhitelist[] = "wav,aiff,mp3,mov,caf";
constexpr char codecWhitelist[] =
    "pcm_u8,pcm_s8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,"
    "pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_mulaw,"
    "mp3float,mp3,aac,alac,adpcm_ima_qt";
constexpr int ioBufferSize = 64 * 1024;

struct MemoryInput {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

int readPacket(void* opaque, uint8_t* buffer, int capacity)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    const int64_t left = input->size - input->position;
    if (left <= 0)
        return AVERROR_EOF;
    const int count = int(std::min<int64_t>(left, capacity));
    std::memcpy(buffer, input->data + input->position, size_t(count));
    input->position += count;
    return count;
}

int64_t seek(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return input->size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = input->position; break;
    case SEEK_END: base = input->size; break;
    default: return AVERROR(EINVAL);
    }
    if ((offset > 0 && base > INT64_MAX - offset))
        return AVERROR(EINVAL);
    const int64_t target = base + offset;
    if (target < 0 || target > input->size)
        return AVERROR(EINVAL);
    input->position = target;
    return target;
}

// Containers may name further files (MP4 data references, playlists); none is ever opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// Owns every FFmpeg object of one decode.
struct Session {
    MemoryInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~Session()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

bool open(Session& s, QByteArrayView data, int maxChannels, int& streamIndex)
{
    s.input = {reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (!buffer)
        return false;
    s.io = avio_alloc_context(buffer, ioBufferSize, 0, &s.input, readPacket, nullptr, seek);
    if (!s.io) {
        av_free(buffer);
        return false;
    }
    s.format = avformat_alloc_context();
    if (!s.format)
        return false;
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->io_open = refuseNestedOpen;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", formatWhitelist, 0);
    av_dict_set(&options, "codec_whitelist", codecWhitelist, 0); // probing opens decoders too
    const int opened = avformat_open_input(&s.format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        s.format = nullptr; // freed by avformat_open_input
        return false;
    }
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        return false;

    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return false;
    const AVCodecParameters* parameters = s.format->streams[streamIndex]->codecpar;
    // The channel rule decides before anything is decoded.
    if (parameters->ch_layout.nb_channels < 1 || parameters->ch_layout.nb_channels > maxChannels)
        return false;

    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, parameters) < 0)
        return false;
    s.codec->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", codecWhitelist, 0);
    const int codecOpened = avcodec_open2(s.codec, decoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (codecOpened < 0 || s.codec->sample_rate <= 0)
        return false;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    return s.packet && s.frame;
}

} // namespace

AudioDecoder::Result AudioDecoder::decode(QByteArrayView data, Limits limits)
{
    // FFmpeg reports damaged input on stderr; the outcome says all we need.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    Result result;
    Session s;
    int streamIndex = -1;
    if (data.isEmpty() || !open(s, data, limits.maxChannels, streamIndex))
        return result;

    const int rate = s.codec->sample_rate;
    const int channels = s.codec->ch_layout.nb_channels;
    const qint64 maxFrames = qint64(std::floor(limits.maxSeconds * rate));
    Resampler resampler;
    QByteArray pcm;
    bool broken = false;

    // Takes every frame the decoder has ready; false once decoding must end.
    const auto drain = [&]() {
        for (;;) {
            const int got = avcodec_receive_frame(s.codec, s.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got == AVERROR_INVALIDDATA)
                continue; // one damaged frame; the next may be fine
            if (got < 0)
                return false;
            const bool same = s.frame->sample_rate == rate && s.frame->ch_layout.nb_channels == channels;
            if (!same) {
                broken = true; // the stream changed its shape midway
                return false;
            }
            if (!resampler.isOpen()
                && !resampler.open(s.frame->ch_layout, AVSampleFormat(s.frame->format), rate, channels,
                                   AV_SAMPLE_FMT_S16, rate)) {
                broken = true;
                return false;
            }
            const bool converted = resampler.convert(s.frame->extended_data, s.frame->nb_samples, pcm);
            av_frame_unref(s.frame);
            if (!converted) {
                broken = true;
                return false;
            }
            result.framesDecoded = pcm.size() / (2 * channels);
            if (result.framesDecoded > maxFrames) {
                result.status = Status::tooLong;
                return false;
            }
        }
    };

    bool going = true;
    while (going && av_read_frame(s.format, s.packet) >= 0) {
        if (s.packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
                going = false;
            else
                going = drain();
        }
        av_packet_unref(s.packet);
    }
    if (going) {
        // The whole stream was read: take what the decoder and the resampler still hold.
        avcodec_send_packet(s.codec, nullptr);
        if (drain() && resampler.isOpen() && !resampler.flush(pcm))
            broken = true;
    }
    if (result.status == Status::tooLong)
        return result;
    result.framesDecoded = pcm.size() / (2 * channels);
    if (broken || result.framesDecoded == 0)
        return Result{Status::invalid, {}, result.framesDecoded};
    if (result.framesDecoded > maxFrames)
        return Result{Status::tooLong, {}, result.framesDecoded};

    result.status = Status::ok;
    result.audio.pcm = std::move(pcm);
    result.audio.frames = result.framesDecoded;
    result.audio.format.setSampleRate(rate);
    result.audio.format.setChannelCount(channels);
    result.audio.format.setSampleFormat(QAudioFormat::Int16);
    return result;
}

} // namespace trelbo

