#include "platform/audio/codec_module.h"

#include "platform/audio/resampler.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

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
// Well above any real sound's rate. A file declares its rate freely, and the 30-second rule counts
// frames at that rate, so a file declaring billions of hertz would pass gigabytes as a short sound.
constexpr int maximumRate = 384'000;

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

// The frames of the longest sound that passes, at `rate`.
qint64 framesWithin(double seconds, int rate)
{
    return qint64(std::floor(seconds * rate));
}

// How many samples one frame of the codec may decode to, when its set-up says so. An Apple
// Lossless decoder sizes three buffers per channel by the frame length its cookie declares (up to
// 16,777,216 samples) as soon as it opens, before a single packet is read.
std::optional<qint64> declaredFrameLength(const AVCodecParameters& parameters)
{
    // The cookie as FFmpeg hands it on: a 12-byte atom head, then the frame length.
    if (parameters.codec_id == AV_CODEC_ID_ALAC && parameters.extradata && parameters.extradata_size >= 16) {
        const uint8_t* p = parameters.extradata + 12;
        return qint64(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]));
    }
    return std::nullopt;
}

// The sound's length in frames at `rate` as the file states it, without the encoder's priming and
// padding where the container records them (an MP4 edit list, a CAF packet table): decoded
// samples count the padding of the last packet, and AAC's as well. None when the file states no
// length, or when FFmpeg only estimated it from the bit rate.
std::optional<qint64> statedFrames(const AVFormatContext& format, const AVStream& stream, int rate)
{
    if (format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return std::nullopt;
    int64_t frames = 0;
    if (stream.duration > 0 && stream.time_base.num > 0 && stream.time_base.den > 0)
        frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
    else if (format.duration > 0 && format.nb_streams == 1)
        frames = av_rescale_q(format.duration, AV_TIME_BASE_Q, AVRational{1, rate});
    if (frames <= 0)
        return std::nullopt;
    return qint64(frames);
}

// The rate and frame rules on what the container declares. A rate that the container leaves to
// the decoder (0) passes here; it is checked again once known.
bool declaresPlayable(const AVCodecParameters& parameters, double maxSeconds)
{
    if (parameters.sample_rate < 0 || parameters.sample_rate > maximumRate)
        return false;
    const std::optional<qint64> length = declaredFrameLength(parameters);
    const int rate = parameters.sample_rate > 0 ? parameters.sample_rate : maximumRate;
    return !length || *length <= framesWithin(maxSeconds, rate);
}

bool open(Session& s, QByteArrayView data, AudioDecoder::Limits limits, int& streamIndex)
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
    // Finding the stream information decodes a little of every stream: each must pass the rules
    // on what it declares first.
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        if (!declaresPlayable(*s.format->streams[i]->codecpar, limits.maxSeconds))
            return false;
    }
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        return false;

    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return false;
    const AVCodecParameters* parameters = s.format->streams[streamIndex]->codecpar;
    // The channel and rate rules decide before the stream is decoded, and so does a codec frame
    // longer than the longest sound that passes: opening its decoder alone would take more
    // memory than the whole sound may.
    if (parameters->ch_layout.nb_channels < 1 || parameters->ch_layout.nb_channels > limits.maxChannels)
        return false;
    if (parameters->sample_rate < 1 || !declaresPlayable(*parameters, limits.maxSeconds))
        return false;

    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, parameters) < 0)
        return false;
    s.codec->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", codecWhitelist, 0);
    const int codecOpened = avcodec_open2(s.codec, decoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (codecOpened < 0 || s.codec->sample_rate < 1 || s.codec->sample_rate > maximumRate)
        return false;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    return s.packet && s.frame;
}

} // namespace

AudioDecoder::Result codec::decode(QByteArrayView data, AudioDecoder::Limits limits)
{
    // FFmpeg reports damaged input on stderr; the outcome says all we need.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AudioDecoder::Result result;
    Session s;
    int streamIndex = -1;
    if (data.isEmpty() || !open(s, data, limits, streamIndex))
        return result;

    const int rate = s.codec->sample_rate;
    const int channels = s.codec->ch_layout.nb_channels;
    const qint64 maxFrames = framesWithin(limits.maxSeconds, rate);
    const std::optional<qint64> stated = statedFrames(*s.format, *s.format->streams[streamIndex], rate);
    // Decoding ends once the outcome is known: at the stated length (what follows is padding), or
    // one frame past the limit, so the PCM held never exceeds what 30 s at the output's rate and
    // channels takes by more than one codec frame.
    const qint64 enough = std::min(stated.value_or(maxFrames + 1), maxFrames + 1);
    Resampler resampler;
    QByteArray pcm;
    bool broken = false;
    bool reached = false;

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
            if (result.framesDecoded >= enough) {
                reached = true;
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
    result.framesDecoded = pcm.size() / (2 * channels);
    const qint64 frames = std::min(stated.value_or(result.framesDecoded), result.framesDecoded);
    if (frames > maxFrames)
        return AudioDecoder::Result{AudioDecoder::Status::tooLong, {}, result.framesDecoded};
    if (broken || frames == 0)
        return AudioDecoder::Result{AudioDecoder::Status::invalid, {}, result.framesDecoded};

    result.status = AudioDecoder::Status::ok;
    pcm.truncate(qsizetype(frames) * 2 * channels);
    result.audio.pcm = std::move(pcm);
    result.audio.frames = frames;
    result.audio.format.setSampleRate(rate);
    result.audio.format.setChannelCount(channels);
    result.audio.format.setSampleFormat(PcmFormat::Int16);
    return result;
}

} // namespace trelbo

