#pragma once

#include "platform/audio/sound_output.h"

#include <QList>
#include <QString>

namespace trelbo {

// Records what a controller asks of its output, in order, and refuses to play when told to.
// Entries: "play <duration>s @<volume>", "stop", "volume <volume>".
class FakeSoundOutput final : public SoundOutput {
public:
    struct Log {
        QStringList calls;
        QList<SoundClip> clips; // every clip handed to play()
        bool refuse = false;
    };

    explicit FakeSoundOutput(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    // Answers at once.
    void play(const SoundClip& clip, float volume, Started started) override
    {
        m_log->calls.append(QStringLiteral("play %1s @%2").arg(clip.duration).arg(double(volume), 0, 'g', 4));
        m_log->clips.append(clip);
        started(!m_log->refuse);
    }
    void stop() override { m_log->calls.append(QStringLiteral("stop")); }
    void setVolume(float volume) override
    {
        m_log->calls.append(QStringLiteral("volume %1").arg(double(volume), 0, 'g', 4));
    }

private:
    std::shared_ptr<Log> m_log;
};

} // namespace trelbo
