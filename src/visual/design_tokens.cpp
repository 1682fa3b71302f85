/*
 * Supplies the windows' colours, fonts and widget palette from one place. Colour accessors hand
 * out a reference to a static built at its first call, apart from green, which forwards to the
 * island's tokens. Font accessors build a fresh spec on every call, and those going through
 * inter() pick their family at that moment, so they give the fallback family until FontKit has
 * registered the fonts. palette() combines the colours into a QPalette.
 */
#include "visual/design_tokens.h"

#include "visual/fonts.h"
#include "visual/island_tokens.h"
#include "visual/money_palette.h"

namespace trelbo {

const QColor& DS::bg()
{
    static const QColor color = colorFromHex(0x050505);
    return color;
}

const QColor& DS::sidebar()
{
    static const QColor color = colorFromHex(0x0E0E0E);
    return color;
}

const QColor& DS::surface()
{
    static const QColor color = colorFromHex(0x141414);
    return color;
}

const QColor& DS::surface2()
{
    static const QColor color = colorFromHex(0x1C1C1C);
    return color;
}

const QColor& DS::line()
{
    // The second argument is the opacity: at 0.1 the white lightens whatever lies beneath, so one
    // hairline colour suits every background here.
    static const QColor color = colorFromHex(0xFFFFFF, 0.1);
    return color;
}

const QColor& DS::lineStrong()
{
    static const QColor color = colorFromHex(0xFFFFFF, 0.24);
    return color;
}

const QColor& DS::text()
{
    static const QColor color(Qt::white);
    return color;
}

const QColor& DS::text2()
{
    static const QColor color = colorFromHex(0xA3A39E);
    return color;
}

const QColor& DS::text3()
{
    static const QColor color = colorFromHex(0x86867F);
    return color;
}

const QColor& DS::onGreen()
{
    static const QColor color = colorFromHex(0x04140C);
    return color;
}

const QColor& DS::green()
{
    return Tok::greenBright();
}

const QColor& DS::amber()
{
    static const QColor color = colorFromHex(0xF0B45A);
    return color;
}

const QColor& DS::red()
{
    static const QColor color = colorFromHex(0xE22C38);
    return color;
}

FontSpec DS::title()
{
    return inter(26, InterWeight::bold);
}

FontSpec DS::section()
{
    return inter(16, InterWeight::bold);
}

FontSpec DS::body()
{
    return inter(14, InterWeight::regular);
}

FontSpec DS::label()
{
    return inter(13, InterWeight::semibold);
}

FontSpec DS::caption()
{
    return inter(12, InterWeight::regular);
}

FontSpec DS::eyebrow()
{
    return mono(11, QFont::Bold);
}

QPalette DS::palette()
{
    QPalette p;
    // Widgets read the group that matches their state, so all three are filled; a group left out
    // would keep the default palette's colours. Roles not named here keep those defaults as well.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, bg());
        p.setColor(group, QPalette::Base, surface2());
        p.setColor(group, QPalette::Button, surface2());
        p.setColor(group, QPalette::Highlight, green());
        p.setColor(group, QPalette::HighlightedText, onGreen());
        // Within this loop only the foreground tells disabled widgets apart; their backgrounds and
        // highlight stay the same.
        const QColor& foreground = group == QPalette::Disabled ? text3() : text();
        p.setColor(group, QPalette::Text, foreground);
        p.setColor(group, QPalette::WindowText, foreground);
        p.setColor(group, QPalette::ButtonText, foreground);
    }
    // Fusion etches disabled text with a copy in the light colour, white unless set: on these dark
    // windows that copy made disabled entries read as enabled. No etch, only the dim text.
    p.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return p;
}

} // namespace trelbo
