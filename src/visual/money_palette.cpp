/*
 * Keeps the table of accent palettes and picks one for the run from the launch arguments.
 * current() calls choose() once and keeps a reference into the table that all() owns, so callers
 * share one entry and nothing is copied.
 */
#include "visual/money_palette.h"

#include "platform/launch_arguments.h"

#include <QCoreApplication>

namespace trelbo {

QColor colorFromHex(quint32 hex, double opacity)
{
    // Each shift brings one channel into the low byte: 0x11DF7B gives red 17, green 223 and blue
    // 123.
    QColor color = QColor::fromRgb(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    color.setAlphaF(float(opacity));
    return color;
}

const std::array<MoneyPalette, 3>& MoneyPalette::all()
{
    // The order matters: green(), bridge() and lime() take entries 0, 1 and 2 by index.
    static const std::array<MoneyPalette, 3> palettes{{
        {QStringLiteral("green"), 0x11DF7B, 0x18BF79, 0x047B5D, 0x0D9C6A,
         {0x1FD88A, 0x14B877, 0x0B9468, 0x047B5D}, 0xBEFFDE, 0x8FF5C1, 0x8EE9BC, 0xB9F5D6,
         {0x1F3B31, 0x12201B}, 0xFFFFFF},
        {QStringLiteral("bridge"), 0x7BEA5C, 0x5CCF45, 0x2E7A1E, 0x4FA83A,
         {0x8FF071, 0x72DE55, 0x4FB83A, 0x2E7A1E}, 0xD9FFC9, 0xC7F7B4, 0xB4F29C, 0xD4F8C4,
         {0x24391A, 0x141F10}, 0x2A2B2C},
        {QStringLiteral("lime"), 0xE4FB6A, 0xC6E04A, 0x6F8A12, 0x9DB52A,
         {0xE8FC7A, 0xD2EC55, 0xA9C434, 0x6F8A12}, 0xF4FFC2, 0xF1FFB0, 0xD6EE7A, 0xE9F9B0,
         {0x30351A, 0x1A1C10}, 0x2A2B2C},
    }};
    return palettes;
}

const MoneyPalette& MoneyPalette::green()
{
    return all()[0];
}

const MoneyPalette& MoneyPalette::bridge()
{
    return all()[1];
}

const MoneyPalette& MoneyPalette::lime()
{
    return all()[2];
}

const MoneyPalette& MoneyPalette::choose(const QStringList& arguments)
{
    // The name is the argument after the flag, hence the check that one follows before it is read.
    const qsizetype at = arguments.indexOf(QStringLiteral("--money-color"));
    if (at < 0 || at + 1 >= arguments.size())
        return green();
    for (const MoneyPalette& palette : all()) {
        if (palette.name == arguments[at + 1])
            return palette;
    }
    return green();
}

const MoneyPalette& MoneyPalette::current()
{
    static const MoneyPalette& palette = [] () -> const MoneyPalette& {
        // Checked on the first read only, and just in builds with assertions on.
        Q_ASSERT_X(QCoreApplication::instance(), "MoneyPalette::current",
                   "read before the application object exists: the palette would ignore --money-color");
        return choose(LaunchArguments::current());
    }();
    return palette;
}

} // namespace trelbo
