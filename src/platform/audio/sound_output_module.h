#pragma once

#include "platform/audio/pcm_format.h"

#include <QByteArray>
#include <functional>

// What the audio output module and the program that loads it share: the module's file name, the
// name and type of its one entry point, and the device it makes. The module alone links the sound
// server's client library, which the program needs only once a sound plays.
namespace trelbo::output {

inline constexpr char moduleFileName[] = "trelbo_sound_output.so";

// The sound server's default output, one sound at a time. Nothing here waits for the server: each
// call hands its work to the client library's own thread and returns, so a server that is slow,
// hung or gone holds no caller. One calling thread at a time.
class SoundDevice {
public:
    // Whether a sound started; called on the client library's thread (or on the caller's, inside
    // start(), when it fails at once), with nothing of the device's to be called from it.
    using Started = std::function<void(bool started)>;

    virtual ~SoundDevice() = default;

    // The format the server plays `format` in: `format` itself when the server takes it as it
    // is. Asks no server.
    virtual PcmFormat playable(const PcmFormat& format) const = 0;
    // Plays `pcm`, in a format playable() gave, in place of whatever plays, on the server reached
    // anew when the last connection failed or ended. `started` is told once: true when the
    // server has opened the sound's stream, false when no server takes it or none answers in
    // time (the sound is dropped then, and the connection let go). A sound that stop() or another
    // start() replaces first is told nothing. The stream closes a few seconds after the sound has
    // played out.
    virtual void start(const QByteArray& pcm, const PcmFormat& format, float volume, Started started) = 0;
    // Silences what plays or waits to play; nothing when nothing does.
    virtual void stop() = 0;
    // Changes the volume of what plays or waits to play; nothing when nothing does.
    virtual void setVolume(float volume) = 0;
};

inline constexpr char makeEntryName[] = "trelboMakeSoundDevice";
// A new device, the caller's to delete.
using MakeEntry = SoundDevice* (*)();

} // namespace trelbo::output
