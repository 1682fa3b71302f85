#pragma once

#include "platform/audio/sound_clip.h"

#include <functional>

namespace trelbo {

// Where order sounds are played. Volumes are linear, 0 to 1. Main thread.
class SoundOutput {
public:
    // Whether a clip started playing (false: it could not play).
    using Started = std::function<void(bool started)>;

    virtual ~SoundOutput() = default;

    // Starts the clip in place of whatever plays, and returns without waiting for the device:
    // `started` is told once, on the main thread (inside play() or on a later turn), unless the
    // output goes first. An answer may come after a later play() or stop(); the caller tells
    // the answers apart.
    virtual void play(const SoundClip& clip, float volume, Started started) = 0;
    // Silences what plays or is about to; nothing when nothing does.
    virtual void stop() = 0;
    // Changes the volume of what plays or is about to; nothing when nothing does.
    virtual void setVolume(float volume) = 0;
};

} // namespace trelbo
