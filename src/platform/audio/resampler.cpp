/*
 * Converts PCM through one swresample context, and wraps that in a one-call conversion of a whole
 * buffer. open() comes first and fixes the output layout by which convert() sizes its buffer.
 * convert() may then run many times, and flush() comes last, because a rate change holds samples
 * back. Both append to the caller's array.
 */
#include "platform/audio/resampler.h"
#include "platform/audio/codec_module.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace trelbo {

Resampler::~Resampler()
{
    swr_free(&m_context);
}

bool Resampler::open(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate,
                     int outChannels, AVSampleFormat outFormat, int outRate)
{
    // Opening again starts over: swr_free() also nulls the pointer, so a failed open() leaves
    // isOpen() false.
    swr_free(&m_context);
    AVChannelLayout in{};
    if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, inLayout.nb_channels);
    else if (av_channel_layout_copy(&in, &inLayout) < 0)
        return false;
    AVChannelLayout out{};
    av_channel_layout_default(&out, outChannels);
    const int made = swr_alloc_set_opts2(&m_context, &out, outFormat, outRate, &in, inFormat, inRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(m_context) < 0) {
        swr_free(&m_context);
        return false;
    }
    m_outChannels = outChannels;
    m_outFormat = outFormat;
    return true;
}

bool Resampler::convert(const uint8_t* const* input, int frames, QByteArray& out)
{
    if (!m_context)
        return false;
    // An upper bound that counts samples still held from earlier calls. The array grows by it and
    // is then cut to what was made: for stereo Int16, room for 1100 frames adds 4400 bytes, and
    // 1024 frames made leave 4096.
    const int room = swr_get_out_samples(m_context, frames);
    if (room < 0)
        return false;
    const int frameBytes = m_outChannels * av_get_bytes_per_sample(m_outFormat);
    const qsizetype start = out.size();
    out.resize(start + qsizetype(room) * frameBytes);
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    const int made = swr_convert(m_context, &target, room, const_cast<const uint8_t**>(input), frames);
    if (made < 0) {
        // A failed call leaves the array at its earlier length.
        out.resize(start);
        return false;
    }
    out.resize(start + qsizetype(made) * frameBytes);
    return true;
}

bool Resampler::flush(QByteArray& out)
{
    // Null input tells swresample that the sound has ended, so it gives out its remainder.
    return convert(nullptr, 0, out);
}

AVSampleFormat sampleFormatOf(const PcmFormat& format)
{
    switch (format.sampleFormat()) {
    case PcmFormat::UInt8: return AV_SAMPLE_FMT_U8;
    case PcmFormat::Int16: return AV_SAMPLE_FMT_S16;
    case PcmFormat::Int32: return AV_SAMPLE_FMT_S32;
    case PcmFormat::Float: return AV_SAMPLE_FMT_FLT;
    default: return AV_SAMPLE_FMT_NONE;
    }
}

std::optional<QByteArray> codec::convertPcm(const QByteArray& pcm, const PcmFormat& from, const PcmFormat& to)
{
    const AVSampleFormat inFormat = sampleFormatOf(from), outFormat = sampleFormatOf(to);
    // Valid formats have at least one byte per frame, which the division below relies on.
    if (inFormat == AV_SAMPLE_FMT_NONE || outFormat == AV_SAMPLE_FMT_NONE || !from.isValid() || !to.isValid())
        return std::nullopt;
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, from.channelCount());
    Resampler resampler;
    const bool opened = resampler.open(inLayout, inFormat, from.sampleRate(), to.channelCount(), outFormat, to.sampleRate());
    av_channel_layout_uninit(&inLayout);
    if (!opened)
        return std::nullopt;
    QByteArray out;
    const auto* input = reinterpret_cast<const uint8_t*>(pcm.constData());
    // Whole frames only: 10 bytes of stereo Int16 count as 2 frames, and the last 2 bytes are left
    // out.
    if (!resampler.convert(&input, int(pcm.size() / from.bytesPerFrame()), out) || !resampler.flush(out))
        return std::nullopt;
    return out;
}

} // namespace trelbo
