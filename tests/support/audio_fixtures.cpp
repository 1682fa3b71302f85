/*
 * Makes sound files for tests in two ways. wav() and alacCaf() build the bytes in memory with no
 * encoder, and writeFile() can put them on disk; encode() runs a generated tone through FFmpeg's
 * encoder and muxer straight into a file. wav() and encode() share the same tone, while alacCaf()
 * holds near silence so that a long sound takes few bytes.
 */
#include "support/audio_fixtures.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Least significant byte first, as WAV stores numbers: 44100 in 4 bytes becomes 44 ac 00 00. Bits
// above the given bytes are dropped, which is what lets negative samples through.
void append(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

// A 44-byte header followed by interleaved PCM. One second of 48000 Hz stereo at 2 bytes is
// 192,000 data bytes.
QByteArray wav(int channels, int rate, int bytesPerSample, qint64 frames)
{
    const qint64 dataBytes = frames * channels * bytesPerSample;
    QByteArray out;
    out.reserve(qsizetype(44 + dataBytes));
    out.append("RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and size, so it is 44 - 8 plus the data.
    append(out, quint32(36 + dataBytes), 4);
    out.append("WAVEfmt ");
    append(out, 16, 4);
    append(out, 1, 2); // PCM
    append(out, quint32(channels), 2);
    append(out, quint32(rate), 4);
    // Bytes per second, then bytes per frame, then bits per sample: 192000, 4 and 16 for 48000 Hz
    // stereo at 2 bytes.
    append(out, quint32(rate * channels * bytesPerSample), 4);
    append(out, quint32(channels * bytesPerSample), 2);
    append(out, quint32(8 * bytesPerSample), 2);
    out.append("data");
    append(out, quint32(dataBytes), 4);

    // One period of the tone, repeated: cheap for long files.
    const int period = std::max(1, rate / 440);
    // The period is a whole number of frames, 109 at 48000 Hz, so the repeated tone runs slightly
    // above 440 Hz. Its minimum of 1 keeps the copying loop moving at rates below 440.
    QByteArray cycle;
    for (int f = 0; f < period; ++f) {
        const double value = tone(f, rate);
        for (int c = 0; c < channels; ++c) {
            if (bytesPerSample == 1) {
                // 8-bit WAV samples are unsigned with silence at 128, so this tone swings between
                // 96 and 160.
                append(cycle, quint32(128 + std::lround(value * 127)), 1);
            } else {
                // The largest signed sample, 32767 for 2 bytes. The 64-bit shift leaves room for
                // 4-byte samples.
                const qint64 full = (qint64(1) << (8 * bytesPerSample - 1)) - 1;
                append(cycle, quint32(qint64(std::llround(value * double(full)))), bytesPerSample);
            }
        }
    }
    // The last round copies only what is left: 1000 frames at a period of 109 are nine whole
    // cycles and 19 frames.
    for (qint64 f = 0; f < frames; f += period) {
        const qint64 take = std::min<qint64>(period, frames - f);
        out.append(cycle.constData(), qsizetype(take * channels * bytesPerSample));
    }
    return out;
}

namespace {

// Most significant bit first, as the codec reads its bit stream.
class BitWriter {
public:
    // Writes the lowest bits of the value, highest first, and moves each byte to the output once
    // it is full. Between calls m_used is therefore 0 to 7.
    void put(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_current = quint8(m_current << 1 | ((value >> i) & 1));
            if (++m_used == 8) {
                m_bytes.append(char(m_current));
                m_current = 0;
                m_used = 0;
            }
        }
    }
    QByteArray finish()
    {
        // Fills the last byte with zero bits; a stream that already ends on a byte boundary gets
        // nothing extra.
        if (m_used > 0)
            put(0, 8 - m_used);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint8 m_current = 0;
    int m_used = 0;
};

// CAF stores its numbers most significant byte first, the opposite of append().
void appendBigEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// The size counts the body alone, not the 12 bytes of type and size before it.
void appendChunk(QByteArray& out, const char* type, const QByteArray& body)
{
    out.append(type, 4);
    appendBigEndian(out, quint64(body.size()), 8);
    out.append(body);
}

// One packet: a channel-pair element (or a single channel) with no prediction, whose Rice-coded
// residues are a 0, then runs of up to 65,535 zeros each followed by a -1 (the value the codec
// forces after a run).
QByteArray alacPacket(quint32 frames, int channels)
{
    BitWriter bits;
    bits.put(channels == 2 ? 1 : 0, 3);  // element: channel pair or single channel
    bits.put(0, 4);                      // element instance
    bits.put(0, 12);                     // unused
    bits.put(1, 1);                      // the frame count follows
    bits.put(0, 2);                      // no extra low bits
    bits.put(0, 1);                      // compressed
    bits.put(frames, 32);
    bits.put(0, 8);  // no inter-channel decorrelation (read for a single channel too)
    bits.put(0, 8);
    for (int c = 0; c < channels; ++c) {
        bits.put(0, 4);  // prediction type
        bits.put(9, 4);  // quantisation of the (absent) coefficients
        bits.put(4, 3);  // history multiplier: 4/4 of the cookie's
        bits.put(0, 5);  // no coefficients
    }
    for (int c = 0; c < channels; ++c) {
        // Each round covers one coded residue and the run after it. For 4096 frames the first
        // round writes a 0 and a run of 4095, which ends the loop: 26 bits for the channel. At
        // 65,537 frames a second round writes the last residue, with no run since no frame
        // remains.
        for (quint32 i = 0; i < frames; ++i) {
            bits.put(0, 1);  // the residue: unary 0
            if (i + 1 < frames) {
                const quint32 run = std::min<quint32>(65535, frames - i - 1);
                bits.put(0x1ff, 9);  // escape: the run's length follows in 16 bits
                bits.put(run, 16);
                i += run;
            }
        }
    }
    bits.put(7, 3);  // end
    return bits.finish();
}

} // namespace

// The same packet is repeated, so length costs little: a mono packet of 4096 frames takes 116
// bits, padded to 15 bytes, and 1000 of them last about 85 seconds at 48000 Hz.
QByteArray alacCaf(double rate, quint32 framesPerPacket, int packets, int channels)
{
    QByteArray out("caff");
    appendBigEndian(out, 1, 2);  // version
    appendBigEndian(out, 0, 2);  // flags

    QByteArray desc;
    quint64 rateBits = 0;
    // Copies the bit pattern of the double into an integer, so the shifts write it big-endian on
    // any host.
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    appendBigEndian(desc, rateBits, 8);
    desc.append("alac");
    appendBigEndian(desc, 1, 4);  // from 16-bit samples
    appendBigEndian(desc, 0, 4);  // packets vary in size
    appendBigEndian(desc, framesPerPacket, 4);
    appendBigEndian(desc, quint32(channels), 4);
    appendBigEndian(desc, 0, 4);
    appendChunk(out, "desc", desc);

    QByteArray cookie;
    appendBigEndian(cookie, framesPerPacket, 4);
    for (const int byte : {0, 16, 40, 10, 14, channels})  // version, bit depth, Rice parameters, channels
        appendBigEndian(cookie, quint32(byte), 1);
    appendBigEndian(cookie, 255, 2);  // longest run
    appendBigEndian(cookie, 0, 4);    // largest packet: unknown
    appendBigEndian(cookie, 0, 4);    // average bit rate: unknown
    // A double outside the range of quint32 cannot be converted with a defined result, so it is
    // clamped here; the description chunk keeps the rate as given.
    appendBigEndian(cookie, quint32(std::clamp(rate, 0.0, 4294967295.0)), 4);
    appendChunk(out, "kuki", cookie);

    const QByteArray packet = alacPacket(framesPerPacket, channels);
    QByteArray table;
    appendBigEndian(table, quint64(packets), 8);
    appendBigEndian(table, quint64(packets) * framesPerPacket, 8);
    appendBigEndian(table, 0, 4);  // priming frames
    appendBigEndian(table, 0, 4);  // remainder frames
    for (int i = 0; i < packets; ++i) {
        // The packet's size as a base-128 number, high groups first.
        quint32 size = quint32(packet.size());
        // A size of 200 becomes 81 48: the low seven bits are 48, the rest is 1, and every group
        // but the last carries the high bit to say that more follows.
        QByteArray groups;
        groups.prepend(char(size & 0x7f));
        while ((size >>= 7) != 0)
            groups.prepend(char(0x80 | (size & 0x7f)));
        table.append(groups);
    }
    appendChunk(out, "pakt", table);

    QByteArray data;
    appendBigEndian(data, 0, 4);  // edit count
    for (int i = 0; i < packets; ++i)
        data.append(packet);
    appendChunk(out, "data", data);
    return out;
}

// Replaces an existing file and is true only when every byte was accepted. The folder must exist,
// as opening a file does not create it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

namespace {

// What encode() needs for one kind of file. The names are looked up in FFmpeg, and the sample
// format has to be one the encoder accepts and fill() can write.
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

// The first frame's position in the whole sound keeps the tone continuous from one buffer to the
// next. Interleaved samples share one plane; planar formats have one per channel.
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

// Sends one frame and writes every packet the encoder has ready, which may be none. A null frame
// tells the encoder that the sound has ended, so it gives out what it held back.
bool writePackets(AVCodecContext* codec, AVFormatContext* output, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        // The encoder wants another frame, or it has been flushed completely; neither is a
        // failure.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (got < 0) {
            ok = false;
            break;
        }
        // The muxer may have chosen another time base when the header was written, so timestamps
        // are converted from the codec's.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        if (av_interleaved_write_frame(output, packet) < 0) {
            ok = false;
            break;
        }
    }
    av_packet_free(&packet);
    return ok;
}

} // namespace

// After the output context exists, each step runs only while ok holds and every path reaches the
// clean-up at the end, whose free functions accept null.
bool encode(const QString& path, Encoded kind, double seconds, int rate, int channels)
{
    const Setup setup = setupOf(kind);
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, setup.muxer, name.constData()) < 0)
        return false;
    const AVCodec* encoder = avcodec_find_encoder_by_name(setup.encoder);
    // An FFmpeg built without this encoder leaves the codec null, and the result is false.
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
        // Some containers keep the codec's setup data in the file header; the encoder has to know
        // before it is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // FFmpeg's own AAC encoder searches hard for quality by default: seconds per minute of
        // sound. Its fast coder is plenty for a test tone.
        AVDictionary* options = nullptr;
        if (kind == Encoded::m4a)
            av_dict_set(&options, "aac_coder", "fast", 0);
        ok = avcodec_open2(codec, encoder, &options) >= 0
             && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
        av_dict_free(&options);
    }
    if (ok) {
        stream->time_base = {1, rate};
        ok = avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) >= 0
             && avformat_write_header(output, nullptr) >= 0;
    }
    // Rounds to the nearest frame, so a product that lands just under a whole number does not lose
    // one.
    const qint64 total = qint64(seconds * rate + 0.5);
    // Encoders with a fixed frame size allow only the last frame to be shorter; PCM reports 0 and
    // gets 1024. One second at 44100 Hz is then 43 full chunks and one of 68.
    const int chunk = codec && codec->frame_size > 0 ? codec->frame_size : 1024;
    for (qint64 done = 0; ok && done < total;) {
        frame->nb_samples = int(std::min<qint64>(chunk, total - done));
        // The buffer is sized from these fields, and av_frame_unref clears them after each round,
        // so they are set anew every time.
        frame->format = setup.format;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok)
            break;
        fill(frame, done, rate);
        // Counted in samples, which matches the codec's time base of 1/rate.
        frame->pts = done;
        done += frame->nb_samples;
        ok = writePackets(codec, output, stream, frame);
        av_frame_unref(frame);
    }
    // The encoder is flushed before the trailer, or the end of the sound would be missing.
    if (ok)
        ok = writePackets(codec, output, stream, nullptr) && av_write_trailer(output) >= 0;
    // The file was opened here rather than by the muxer, so freeing the context would not close
    // it.
    if (output->pb)
        avio_closep(&output->pb);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(output);
    return ok;
}

} // namespace trelbo::fixtures
