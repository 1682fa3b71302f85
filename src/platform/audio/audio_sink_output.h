#pragma once

#include "platform/audio/main_thread_replies.h"
#include "platform/audio/sound_output.h"

#include <QThreadPool>
#include <memory>

namespace trelbo {

// Plays clips on the sound server's default output, through the audio output module (the sound
// server's client library), which the first play() loads: a program that plays no sound never maps
// it. Once loaded the module stays for the run. Nothing audio-related is touched before the first
// play(), so a machine without a sound server pays nothing until a sound is asked for. The module
// connects anew whenever its last connection failed, ended or went unanswered (a server that
// starts late, restarts or hangs is found again by the next sound), and closes each sound's stream
// a few seconds after it has played out, so the device may sleep. A clip the output does not take
// as it is gets converted once; the last conversion is kept for the same clip's next play.
//
// The calls return at once: the module's loading, the conversion and the hand-over to the sound
// server run on a thread of the output's own, in call order, and the server's answers come from
// its client library's thread, so that a slow, hung or missing server never holds the caller.
class AudioSinkOutput final : public SoundOutput {
public:
    AudioSinkOutput();
    ~AudioSinkOutput() override;

    void play(const SoundClip& clip, float volume, Started started) override;
    void stop() override;
    void setVolume(float volume) override;

    // Whether this process has loaded the audio output module.
    static bool moduleLoaded();

private:
    struct Device;

    MainThreadReplies m_replies;
    std::shared_ptr<Device> m_device; // used on the output's thread only
    // One thread: the calls run one at a time in call order. Declared last, so that its
    // destructor waits for them before the rest goes.
    QThreadPool m_thread;
};

} // namespace trelbo
