/*
 * Turns a file into a playable clip in two steps, a size-capped read and a limited decode, either
 * of which can end it with an error. The clip is filled only once both have succeeded.
 */
#include "platform/audio/sound_clip.h"

#include "platform/audio/audio_decoder.h"

namespace trelbo {

SoundClip::Result SoundClip::read(const QString& path)
{
    CappedRead read = readCapped(path, maximumBytes);
    switch (read.status) {
    case CappedRead::Status::ok:
        break;
    case CappedRead::Status::systemError:
        return SystemError{read.error};
    case CappedRead::Status::notRegular:
        return SoundFileError::invalid;
    case CappedRead::Status::tooLarge:
        return SoundFileError::tooLarge;
    }
    AudioDecoder::Result decoded = AudioDecoder::decode(read.bytes, {2, maximumSeconds});
    switch (decoded.status) {
    case AudioDecoder::Status::ok:
        break;
    case AudioDecoder::Status::invalid:
        return SoundFileError::invalid;
    case AudioDecoder::Status::tooLong:
        return SoundFileError::tooLong;
    }
    SoundClip clip;
    // Moved only now, since the decoder had to read these bytes first.
    clip.data = std::move(read.bytes);
    // Taken while the decoded audio is still whole, before its samples are moved out.
    clip.duration = decoded.audio.duration();
    clip.pcm = std::move(decoded.audio.pcm);
    clip.format = decoded.audio.format;
    return clip;
}

} // namespace trelbo
