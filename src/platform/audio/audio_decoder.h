#pragma once

#include "platform/audio/pcm_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace trelbo {

// Decoded sound: interleaved signed 16-bit PCM at the file's own rate.
struct DecodedAudio {
    QByteArray pcm;
    PcmFormat format;
    qint64 frames = 0;

    double duration() const { return format.sampleRate() > 0 ? double(frames) / format.sampleRate() : 0; }
};

// Decodes a sound file held in memory with FFmpeg, which lives in a module of its own that is
// loaded for the decodings and conversions only (CodecHold): the program maps FFmpeg and its eighty
// libraries only while it decodes a sound. Without the module every sound is refused. Only WAV, AIFF, MP3, M4A (the MP4 family)
// and CAF containers and their usual audio codecs are admitted; the file never reaches anything
// beyond the bytes given (no file names, no nested opens). The sound's length is the one the file
// states (without the encoder's priming and padding), else what decodes; the PCM is cut to it.
class AudioDecoder {
public:
    struct Limits {
        int maxChannels = 2;
        double maxSeconds = 30;
    };

    enum class Status {
        ok,
        invalid,   // not a file we play: unknown, refused, broken, silent, wrong channel count, a
                   // declared rate outside 1 to 384,000 Hz, codec frames longer than maxSeconds
        tooLong,   // more than maxSeconds; decoding stopped just past it
    };

    struct Result {
        Status status = Status::invalid;
        DecodedAudio audio;          // when ok
        qint64 framesDecoded = 0;    // how far decoding went, also when it stopped early
    };

    static Result decode(QByteArrayView data, Limits limits);
};

// Interleaved PCM converted from one format to another; none when either is unusable.
std::optional<QByteArray> convertPcm(const QByteArray& pcm, const PcmFormat& from, const PcmFormat& to);

// The decoding module is loaded by the decoding or conversion that needs it and unloaded again
// once none runs: a sound decoded, FFmpeg and its libraries no longer stay mapped. While a hold
// lasts the module stays loaded once loaded, so that the decoding and the conversion of one sound
// share one load. Any thread.
class CodecHold {
public:
    CodecHold();
    ~CodecHold();
    CodecHold(const CodecHold&) = delete;
    CodecHold& operator=(const CodecHold&) = delete;

    // Whether the module is loaded now.
    static bool moduleLoaded();
};

} // namespace trelbo
