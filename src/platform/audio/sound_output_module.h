#pragma once

#include "platform/audio/pcm_format.h"

#include <QByteArray>
#include <optional>

// What the audio output module and the program that loads it share: the module's file name, the
// name and type of its one entry point, and the device it makes. The module alone links the sound
// server's client library, which the program needs only once a sound plays.
namespace trelbo::output {

inline constexpr char moduleFileName[] = "trelbo_sound_output.so";

// The sound server's default output, one sound at a time. Main thread.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    // Reaches the sound server for the next start() (anew when the last connection failed or
    // ended): the format it plays `format` in, which is `format` itself when the server takes it
    // as it is; none when no server answers.
    virtual std::optional<PcmFormat> open(const PcmFormat& format) = 0;
    // Plays `pcm`, in a format open() gave, in place of whatever plays; true when playback
    // started. The stream closes a few seconds after the sound has played out.
    virtual bool start(const QByteArray& pcm, const PcmFormat& format, float volume) = 0;
    // Silences what plays; nothing when nothing does.
    virtual void stop() = 0;
    // Changes the volume of what plays; nothing when nothing does.
    virtual void setVolume(float volume) = 0;
};

inline constexpr char makeEntryName[] = "trelboMakeSoundDevice";
// A new device, the caller's to delete.
using MakeEntry = SoundDevice* (*)();

} // namespace trelbo::output
