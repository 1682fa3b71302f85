#pragma once

#include "platform/audio/pcm_format.h"
#include "platform/audio/sound_file_error.h"
#include "platform/file_io.h"

#include <QByteArray>
#include <QString>
#include <variant>

namespace trelbo {

// One validated, playable order sound: the file's bytes (what an import copies), its duration
// and its decoded PCM.
struct SoundClip {
    static constexpr qint64 maximumBytes = 20'000'000;
    static constexpr double maximumSeconds = 30;

    QByteArray data;
    double duration = 0;
    QByteArray pcm;
    PcmFormat format;

    using Result = std::variant<SoundClip, SoundFileError, SystemError>;

    // Reads and checks the file at `path`, links followed: a regular file of at most
    // 20,000,000 bytes, a decodable WAV, AIFF, MP3, M4A or CAF of one or two channels, longer
    // than nothing and at most 30 seconds. Opening never blocks (a FIFO is invalid at once), and
    // decoding stops as soon as the sound is known to be too long.
    static Result read(const QString& path);
};

} // namespace trelbo
