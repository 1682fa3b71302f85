#pragma once

#include "platform/audio/sound_clip.h"

namespace trelbo {

// Where order sounds are played. Volumes are linear, 0 to 1.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Starts the clip in place of whatever plays; true when playback started.
    virtual bool play(const SoundClip& clip, float volume) = 0;
    // Silences what plays; nothing when nothing does.
    virtual void stop() = 0;
    // Changes the volume of what plays; nothing when nothing does.
    virtual void setVolume(float volume) = 0;
};

} // namespace trelbo
