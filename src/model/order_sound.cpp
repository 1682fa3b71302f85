/*
 * Maps sounds and sound file errors to their user-facing texts, each through a switch whose
 * remaining case falls through to the final return.
 */
#include "model/order_sound.h"

#include "model/texts.h"

namespace trelbo {

QString title(OrderSound sound)
{
    switch (sound) {
    case OrderSound::automatic: return texts::soundAutomatic.toString();
    case OrderSound::register_: return texts::soundRegister.toString();
    case OrderSound::chime: return texts::soundChime.toString();
    case OrderSound::pop: return texts::soundPop.toString();
    // Leaves the switch for the shared return, which also answers a value outside the enumeration.
    // Without a default label, compilers can warn when a new enumerator is not handled.
    case OrderSound::custom: break;
    }
    return texts::soundCustom.toString();
}

QString description(SoundFileError error)
{
    switch (error) {
    case SoundFileError::invalid: break;
    case SoundFileError::tooLarge: return texts::soundTooLarge.toString();
    case SoundFileError::tooLong: return texts::soundTooLong.toString();
    case SoundFileError::unavailable: return texts::soundUnavailable.toString();
    case SoundFileError::storage: return texts::soundStorage.toString();
    }
    return texts::soundInvalid.toString();
}

} // namespace trelbo
