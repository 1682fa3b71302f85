#pragma once

namespace trelbo {

// Why a sound file cannot be used or imported. Each has a sentence for the user (the model's
// description()); errors of the file system itself travel apart, as SystemError.
enum class SoundFileError { invalid, tooLarge, tooLong, unavailable, storage };

} // namespace trelbo
