#include "platform/audio/audio_sink_output.h"

#include "platform/audio/audio_decoder.h"

#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

namespace trelbo {

AudioSinkOutput::AudioSinkOutput() = default;

AudioSinkOutput::~AudioSinkOutput()
{
    stop();
}

bool AudioSinkOutput::play(const SoundClip& clip, float volume)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;

    QAudioFormat format = clip.format;
    QByteArray pcm = clip.pcm;
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        // The same sound again (the very samples, which the kept copy keeps from being freed) for
        // the same device format: converted once.
        const bool same = m_source.constData() == clip.pcm.constData() && m_source.size() == clip.pcm.size()
                          && m_sourceFormat == clip.format && m_deviceFormat == format;
        if (!same) {
            std::optional<QByteArray> converted = convertPcm(clip.pcm, clip.format, format);
            if (!converted)
                return false;
            m_source = clip.pcm;
            m_sourceFormat = clip.format;
            m_deviceFormat = format;
            m_converted = std::move(*converted);
        }
        pcm = m_converted;
    }

    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(pcm);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setVolume(volume);
    m_sink->start(m_buffer.get());
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        stop();
        return false;
    }
    return true;
}

void AudioSinkOutput::stop()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_buffer.reset();
}

void AudioSinkOutput::setVolume(float volume)
{
    if (m_sink)
        m_sink->setVolume(volume);
}

} // namespace trelbo
