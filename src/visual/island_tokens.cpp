/*
 * Holds the island's colours and its fast motion curve as function-local statics, built on the
 * first call and returned by reference for the rest of the run. The four greens read
 * MoneyPalette::current(), while the other colours are fixed here.
 */
#include "visual/island_tokens.h"

#include "visual/money_palette.h"

namespace trelbo {

// The first read of a green also fixes the run's palette if nothing has read it yet, so it must
// wait for the application object. Later reads return the same colour without asking the palette
// again.
const QColor& Tok::green()
{
    static const QColor color = colorFromHex(MoneyPalette::current().base);
    return color;
}

const QColor& Tok::greenBright()
{
    static const QColor color = colorFromHex(MoneyPalette::current().bright);
    return color;
}

const QColor& Tok::greenMid()
{
    static const QColor color = colorFromHex(MoneyPalette::current().mid);
    return color;
}

const QColor& Tok::greenDeep()
{
    static const QColor color = colorFromHex(MoneyPalette::current().deep);
    return color;
}

const QColor& Tok::red()
{
    static const QColor color = colorFromHex(0xC70A24);
    return color;
}

const QColor& Tok::redBright()
{
    static const QColor color = colorFromHex(0xE22C38);
    return color;
}

const QColor& Tok::text()
{
    static const QColor color(Qt::white);
    return color;
}

const QColor& Tok::textSecondary()
{
    static const QColor color = colorFromHex(0xA3A39E);
    return color;
}

const QColor& Tok::textTertiary()
{
    static const QColor color = colorFromHex(0x8A8A84);
    return color;
}

const QColor& Tok::surface()
{
    static const QColor color = colorFromHex(0x141414);
    return color;
}

const QColor& Tok::surfaceHover()
{
    static const QColor color = colorFromHex(0x111111);
    return color;
}

const QColor& Tok::divider()
{
    static const QColor color = colorFromHex(0x262626);
    return color;
}

const QColor& Tok::rowDivider()
{
    static const QColor color = colorFromHex(0x1A1A1A);
    return color;
}

const TimingCurve& Motion::fast()
{
    static const TimingCurve curve = ease(0.12);
    return curve;
}

} // namespace trelbo
