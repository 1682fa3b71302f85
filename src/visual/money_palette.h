#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>

namespace trelbo {

// An sRGB colour from the low 24 bits of 0xRRGGBB (the top byte is ignored) and an opacity.
QColor colorFromHex(quint32 hex, double opacity = 1);

// One accent palette: greens and the arrival's accents, as 0xRRGGBB.
struct MoneyPalette {
    QString name;
    quint32 bright;
    quint32 mid;
    quint32 base;
    quint32 deep;
    std::array<quint32, 4> flood;
    quint32 sheen;
    quint32 confetti;
    quint32 thumbIcon;
    quint32 tagText;
    std::array<quint32, 2> thumb;
    quint32 floodText;

    bool operator==(const MoneyPalette&) const = default;

    static const MoneyPalette& green();
    static const MoneyPalette& bridge();
    static const MoneyPalette& lime();
    static const std::array<MoneyPalette, 3>& all();

    // The palette named after the first "--money-color" argument; green when it is missing, last,
    // or followed by no palette's exact name.
    static const MoneyPalette& choose(const QStringList& arguments);
    // This run's palette: choose() of the launch arguments, fixed at its first read, which must
    // come after the application object exists (the arguments are known by then).
    static const MoneyPalette& current();
};

} // namespace trelbo
