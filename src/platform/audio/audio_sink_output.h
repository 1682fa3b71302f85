#pragma once

#include "platform/audio/pcm_format.h"
#include "platform/audio/sound_output.h"

#include <QByteArray>
#include <memory>

namespace trelbo {

namespace output {
class SoundDevice;
}

// Plays clips on the sound server's default output, through the audio output module (the sound
// server's client library), which the first play() loads: a program that plays no sound never maps
// it. Once loaded the module stays for the run. Nothing audio-related is touched before the first
// play(), so a machine without a sound server pays nothing until a sound is asked for. The module
// connects anew whenever its last connection failed or ended (a server that starts late, or
// restarts, is found by the next sound), and closes each sound's stream a few seconds after it has
// played out, so the device may sleep. A clip the output does not take as it is gets converted
// once; the last conversion is kept for the same clip's next play.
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
