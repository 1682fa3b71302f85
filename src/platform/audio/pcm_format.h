#pragma once

namespace trelbo {

// The layout of interleaved PCM samples: rate, channels and sample type. A plain value, so that
// decoding, conversion and the clips need nothing of the audio output's library, which the program
// loads with its first sound (sound_output_module.h).
class PcmFormat {
public:
    enum SampleFormat { Unknown, UInt8, Int16, Int32, Float };

    int sampleRate() const { return m_rate; }
    void setSampleRate(int rate) { m_rate = rate; }
    int channelCount() const { return m_channels; }
    void setChannelCount(int channels) { m_channels = channels; }
    SampleFormat sampleFormat() const { return m_sample; }
    void setSampleFormat(SampleFormat sample) { m_sample = sample; }

    bool isValid() const { return m_rate > 0 && m_channels > 0 && bytesPerSample() > 0; }
    int bytesPerSample() const
    {
        switch (m_sample) {
        case UInt8: return 1;
        case Int16: return 2;
        case Int32:
        case Float: return 4;
        case Unknown: break;
        }
        return 0;
    }
    int bytesPerFrame() const { return bytesPerSample() * m_channels; }

    bool operator==(const PcmFormat&) const = default;

private:
    int m_rate = 0;
    int m_channels = 0;
    SampleFormat m_sample = Unknown;
};

} // namespace trelbo
