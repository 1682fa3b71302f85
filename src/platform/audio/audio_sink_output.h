#pragma once

#include "platform/audio/sound_output.h"

#include <QAudioFormat>
#include <QByteArray>
#include <memory>

class QAudioSink;
class QBuffer;

namespace trelbo {

// Plays clips on the default audio output through QAudioSink. Nothing audio-related is touched
// before the first play(), so a machine without a sound server pays nothing until a sound is
// asked for. The sink stays after the sound has drained, until the next play() or stop(). A clip
// the device does not take as it is gets converted once; the last conversion is kept for the
// same clip's next play.
class AudioSinkOutput final : public SoundOutput {
public:
    AudioSinkOutput();
    ~AudioSinkOutput() override;

    bool play(const SoundClip& clip, float volume) override;
    void stop() override;
    void setVolume(float volume) override;

private:
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_source;  // the clip's samples last converted
    QAudioFormat m_sourceFormat;
    QAudioFormat m_deviceFormat;
    QByteArray m_converted;
};

} // namespace trelbo
