#pragma once

#include "platform/audio/pcm_format.h"

#include <QByteArray>
#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace trelbo {

// Sample-format, rate and channel conversion (swresample) into interleaved samples.
class Resampler {
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False when swresample refuses the pair. An unspecified input layout counts as the default
    // layout of its channel count.
    bool open(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate,
              int outChannels, AVSampleFormat outFormat, int outRate);
    bool isOpen() const { return m_context != nullptr; }

    // Appends `frames` converted frames of `input` (one pointer per plane) to `out`. False on failure.
    bool convert(const uint8_t* const* input, int frames, QByteArray& out);
    // Appends what the rate converter still holds.
    bool flush(QByteArray& out);

private:
    SwrContext* m_context = nullptr;
    int m_outChannels = 0;
    AVSampleFormat m_outFormat = AV_SAMPLE_FMT_NONE;
};

// The FFmpeg sample format of a PCM format; AV_SAMPLE_FMT_NONE when it has none.
AVSampleFormat sampleFormatOf(const PcmFormat& format);


} // namespace trelbo
