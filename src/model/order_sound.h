#pragma once

#include "model/enum_table.h"
#include "platform/audio/sound_file_error.h"

#include <QString>

namespace trelbo {

// The order sound the user picked: the automatic choice (a local "tillbop." file, else the
// register sound), one of the three built-in sounds, or the one imported file.
enum class OrderSound { automatic, register_, chime, pop, custom };

template <>
struct EnumIds<OrderSound> {
    static constexpr std::array<QStringView, 5> ids = {u"automatic", u"register", u"chime", u"pop", u"custom"};
};

inline constexpr QStringView id(OrderSound sound) { return idOf(sound); }
QString title(OrderSound sound);

// The sentence that tells the user about a sound file that cannot be used.
QString description(SoundFileError error);

} // namespace trelbo
