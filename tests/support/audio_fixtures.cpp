#include "support/audio_fixtures.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace trelbo::fixtures {

namespace {

// A 440 Hz tone at a quarter of full scale, -1..1.
double tone(qint64 frame, int rate)
{
    return 0.25 * std::sin(2 * M_PI * 440.0 * double(frame) / rate);
}

void append(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray wav(int channels, int rate, int bytesPerSample, qint64 frames)
{
    const qint64 dataBytes = frames * channels * bytesPerSample;
    QByteArray out;
    out.reserve(qsizetype(44 + dataBytes));
    out.append("RIFF");
    append(out, quint32(36 + dataBytes), 4);
    out.append("WAVEfmt ");
    append(out, 16, 4);
    append(out, 1, 2); // PCM
    append(out, quint32(channels), 2);
    append(out, quint32(rate), 4);
    append(out, quint32(rate * channels * bytesPerSample), 4);
    append(out, quint32(channels * bytesPerSample), 2);
    append(out, quint32(8 * bytesPerSample), 2);
    out.append("data");
    append(out, quint32(dataBytes), 4);

    // One period of the tone, repeated: cheap for long files.
    const int period = std::max(1, rate / 440);
    QByteArray cycle;
    for (int f = 0; f < period; ++f) {
        const double value = tone(f, rate);
        for (int c = 0; c < channels; ++c) {
            if (bytesPerSample == 1) {
                append(cycle, quint32(128 + std::lround(value * 127)), 1);
            } else {
                const qint64 full = (qint64(1) << (8 * bytesPerSample - 1)) - 1;
                append(cycle, quint32(qint64(std::llround(value * double(full)))), bytesPerSample);
            }
        }
    }
    for (qint64 f = 0; f < frames; f += period) {
        const qint64 take = std::min<qint64>(period, frames - f);
        out.append(cycle.constData(), qsizetype(take * channels * bytesPerSample));
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

namespace {

struct Setup {
    const char* muxer;
    const char* encoder;
    AVSampleFormat format;
    int64_t bitRate;
};

Setup setupOf(Encoded kind)
{
    switch (kind) {
    case Encoded::aiff: return {"aiff", "pcm_s16be", AV_SAMPLE_FMT_S16, 0};
    case Encoded::caf: return {"caf", "alac", AV_SAMPLE_FMT_S16P, 0};
    case Encoded::mp3: return {"mp3", "libmp3lame", AV_SAMPLE_FMT_S16P, 128000};
    case Encoded::m4a: return {"ipod", "aac", AV_SAMPLE_FMT_FLTP, 96000};
    case Encoded::flac: return {"flac", "flac", AV_SAMPLE_FMT_S16, 0};
    }
    return {};
}

void fill(AVFrame* frame, qint64 first, int rate)
{
    const int channels = frame->ch_layout.nb_channels;
    for (int i = 0; i < frame->nb_samples; ++i) {
        const double value = tone(first + i, rate);
        for (int c = 0; c < channels; ++c) {
            switch (frame->format) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = int16_t(value * 32767);
                break;
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = int16_t(value * 32767);
                break;
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float*>(frame->extended_data[c])[i] = float(value);
                break;
            default:
                break;
            }
        }
    }
}

bool writePackets(AVCodecContext* codec, AVFormatContext* output, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (got < 0) {
            ok = false;
            break;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(output, packet) < 0) {
            ok = false;
            break;
        }
    }
    av_packet_free(&packet);
    return ok;
}

} // namespace

bool encode(const QString& path, Encoded kind, double seconds, int rate, int channels)
{
    const Setup setup = setupOf(kind);
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, setup.muxer, name.constData()) < 0)
        return false;
    const AVCodec* encoder = avcodec_find_encoder_by_name(setup.encoder);
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    bool ok = codec && frame;
    AVStream* stream = ok ? avformat_new_stream(output, nullptr) : nullptr;
    ok = ok && stream;
    if (ok) {
        codec->sample_rate = rate;
        av_channel_layout_default(&codec->ch_layout, channels);
        codec->sample_fmt = setup.format;
        codec->bit_rate = setup.bitRate;
        codec->time_base = {1, rate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0
             && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    }
    if (ok) {
        stream->time_base = {1, rate};
        ok = avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) >= 0
             && avformat_write_header(output, nullptr) >= 0;
    }
    const qint64 total = qint64(seconds * rate + 0.5);
    const int chunk = codec && codec->frame_size > 0 ? codec->frame_size : 1024;
    for (qint64 done = 0; ok && done < total;) {
        frame->nb_samples = int(std::min<qint64>(chunk, total - done));
        frame->format = setup.format;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok)
            break;
        fill(frame, done, rate);
        frame->pts = done;
        done += frame->nb_samples;
        ok = writePackets(codec, output, stream, frame);
        av_frame_unref(frame);
    }
    if (ok)
        ok = writePackets(codec, output, stream, nullptr) && av_write_trailer(output) >= 0;
    if (output->pb)
        avio_closep(&output->pb);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(output);
    return ok;
}

} // namespace trelbo::fixtures
