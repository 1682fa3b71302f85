#pragma once

#include "platform/audio/pcm_format.h"
#include "platform/audio/sound_output.h"

#include <QByteArray>
#include <memory>

namespace trelbo {

namespace output {
class SoundDevice;
}

// Plays clips on the default audio output, through the audio output module (Qt Multimedia's
// QAudioSink), which the first play() loads: a program that plays no sound never maps Qt
// Multimedia or the sound server's libraries. Once loaded the module stays for the run. Nothing
// audio-related is touched before the first play(), so a machine without a sound server pays
// nothing until a sound is asked for. The sink stays after the sound has drained, until the next
// play() or stop(). A clip the device does not take as it is gets converted once; the last
// conversion is kept for the same clip's next play.
class AudioSinkOutput final : public SoundOutput {
public:
    AudioSinkOutput();
    ~AudioSinkOutput() override;

    bool play(const SoundClip& clip, float volume) override;
    void stop() override;
    void setVolume(float volume) override;

    // Whether this process has loaded the audio output module.
    static bool moduleLoaded();

private:
    std::unique_ptr<output::SoundDevice> m_device;
    QByteArray m_source;  // the clip's samples last converted
    PcmFormat m_sourceFormat;
    PcmFormat m_deviceFormat;
    QByteArray m_converted;
};

} // namespace trelbo
