// The audio output module: the system's default output through Qt Multimedia's QAudioSink. Only
// its entry point is visible.

#include "platform/audio/sound_output_module.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <memory>
#include <type_traits>

namespace trelbo::output {

namespace {

QAudioFormat::SampleFormat qtSampleFormat(PcmFormat::SampleFormat sample)
{
    switch (sample) {
    case PcmFormat::UInt8: return QAudioFormat::UInt8;
    case PcmFormat::Int16: return QAudioFormat::Int16;
    case PcmFormat::Int32: return QAudioFormat::Int32;
    case PcmFormat::Float: return QAudioFormat::Float;
    case PcmFormat::Unknown: break;
    }
    return QAudioFormat::Unknown;
}

PcmFormat::SampleFormat pcmSampleFormat(QAudioFormat::SampleFormat sample)
{
    switch (sample) {
    case QAudioFormat::UInt8: return PcmFormat::UInt8;
    case QAudioFormat::Int16: return PcmFormat::Int16;
    case QAudioFormat::Int32: return PcmFormat::Int32;
    case QAudioFormat::Float: return PcmFormat::Float;
    default: return PcmFormat::Unknown;
    }
}

QAudioFormat qtFormat(const PcmFormat& format)
{
    QAudioFormat out;
    out.setSampleRate(format.sampleRate());
    out.setChannelCount(format.channelCount());
    out.setSampleFormat(qtSampleFormat(format.sampleFormat()));
    return out;
}

PcmFormat pcmFormat(const QAudioFormat& format)
{
    PcmFormat out;
    out.setSampleRate(format.sampleRate());
    out.setChannelCount(format.channelCount());
    out.setSampleFormat(pcmSampleFormat(format.sampleFormat()));
    return out;
}

class SinkDevice final : public SoundDevice {
public:
    ~SinkDevice() override { stop(); }

    std::optional<PcmFormat> open(const PcmFormat& format) override
    {
        m_device = QMediaDevices::defaultAudioOutput();
        if (m_device.isNull())
            return std::nullopt;
        if (m_device.isFormatSupported(qtFormat(format)))
            return format;
        return pcmFormat(m_device.preferredFormat());
    }

    bool start(const QByteArray& pcm, const PcmFormat& format, float volume) override
    {
        stop();
        if (m_device.isNull())
            return false;
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(pcm);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(m_device, qtFormat(format));
        m_sink->setVolume(volume);
        m_sink->start(m_buffer.get());
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_buffer.reset();
    }

    void setVolume(float volume) override
    {
        if (m_sink)
            m_sink->setVolume(volume);
    }

private:
    QAudioDevice m_device;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

} // namespace trelbo::output

extern "C" Q_DECL_EXPORT trelbo::output::SoundDevice* trelboMakeSoundDevice()
{
    return new trelbo::output::SinkDevice;
}

static_assert(std::is_same_v<decltype(&trelboMakeSoundDevice), trelbo::output::MakeEntry>);
