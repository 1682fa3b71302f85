#pragma once

#include <QByteArray>
#include <QString>

// Sound files made by the tests themselves: PCM WAV written by hand, the other containers with
// FFmpeg's own encoders and muxers.
namespace trelbo::fixtures {

// A PCM WAV of a quiet tone: 1 byte per sample is unsigned, 2 to 4 are signed.
QByteArray wav(int channels, int rate, int bytesPerSample, qint64 frames);

// Seconds of WAV at `rate`, mono, 8-bit: small enough for long sounds.
inline QByteArray wavSeconds(double seconds, int rate = 8000, int channels = 1)
{
    return wav(channels, rate, 1, qint64(seconds * rate + 0.5));
}

enum class Encoded { aiff, caf, mp3, m4a, flac };

// Encodes `seconds` of a tone into the file at `path`; false when FFmpeg fails.
bool encode(const QString& path, Encoded kind, double seconds, int rate = 44100, int channels = 2);

// An Apple Lossless sound in a CAF file, written by hand: `packets` packets of `framesPerPacket`
// frames each, all silent but for a -1 every 65,536 samples, which is how the codec's run-length
// escape lets a packet of millions of samples take under a kilobyte. The file declares `rate`
// (any value, as a hostile file may) and a frame length of `framesPerPacket`.
QByteArray alacCaf(double rate, quint32 framesPerPacket, int packets, int channels = 1);

// Writes `bytes` to `path`, replacing it; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace trelbo::fixtures
