#include "arrival_fixture.h"

#include "arrival/surface/arrival_drawing.h"
#include "model/money.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QTest>
#include <cmath>

using namespace trelbo;
using namespace trelbo::test;

Q_DECLARE_METATYPE(trelbo::OrderStyle)

namespace {

using S = OrderStyle;

// The two displays: the pill (cx 360, height 36; at rest 352 wide, x0 184, wings 176, the right
// one's centre 448) and a notch 185 × 32 (at rest 377 wide, x0 171.5, wings 96, right centre 500.5).
enum class Where { pill, notch };

NotchGeometry geometry(Where where)
{
    return where == Where::pill ? NotchGeometry::pill() : syntheticNotch;
}

// A surface playing `style` on one of the displays; `at` draws an instant and finds a layer.
struct Played {
    SurfaceRig rig;
    explicit Played(OrderStyle style, Where where = Where::pill, bool reduced = false,
                    std::function<void(ArrivalInputs&)> amend = {})
    {
        ArrivalInputs inputs = inputsFor(alertOf(style, rig.wall.now()), geometry(where));
        inputs.reduced = reduced;
        if (amend)
            amend(inputs);
        rig.surface.configure(inputs);
    }
    const Layer& at(double t, QStringView name)
    {
        rig.surface.render(t);
        return layer(rig.surface, name);
    }
};

bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-9;
}

bool near(QPointF a, QPointF b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

bool near(const QRectF& a, const QRectF& b)
{
    return near(a.topLeft(), b.topLeft()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

QString shown(const QVariant& v)
{
    if (v.typeId() == QMetaType::QPointF)
        return u"(%1, %2)"_s.arg(v.toPointF().x()).arg(v.toPointF().y());
    if (v.typeId() == QMetaType::QRectF) {
        const QRectF r = v.toRectF();
        return u"(%1, %2, %3, %4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return v.toString();
}

// The first text layer in a layer's tree.
const TextLayer* firstText(const Layer& layer)
{
    if (const auto* text = dynamic_cast<const TextLayer*>(&layer))
        return text;
    for (const auto& sublayer : layer.sublayers()) {
        if (const TextLayer* text = firstText(*sublayer))
            return text;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Where)

// Where each frame puts the layers of each style: positions, anchors, frames, scales, opacities and
// blurs at instants where the timeline's values are whole (started, landed or gone), so that every
// expected number is the placement's own.
class ArrivalPlacements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase() { FontKit::registerFonts(); }

    void placements_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<Where>("where");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        const auto row = [](const char* tag, OrderStyle style, Where where, bool reduced, double t,
                            const char* layer, const char* property, QVariant expected) {
            QTest::newRow(tag) << style << where << reduced << t << QString::fromLatin1(layer)
                               << QString::fromLatin1(property) << expected;
        };
        const Where P = Where::pill;
        const Where N = Where::notch;

        // The card hangs 6 points below the notch; the stack's stands on the deck, its bottom 74
        // below, and the deck's cards peek out 9 and 18 points lower, at 0.95 and 0.9.
        row("card hangs (pill)", S::flood, P, false, 1.0, "card", "anchor", QPointF(0.5, 0));
        row("card hangs: top (pill)", S::flood, P, false, 1.0, "card", "position", QPointF(360, 42));
        row("card hangs: top (notch)", S::flood, N, false, 1.0, "card", "position", QPointF(360, 38));
        row("stack card stands", S::stack, P, false, 1.0, "card", "anchor", QPointF(0.5, 1));
        row("stack card: bottom", S::stack, P, false, 1.0, "card", "position", QPointF(360, 110));
        row("stack card: landed scale", S::stack, P, false, 1.0, "card", "scale", 1.0);
        row("stack card: 30 off at the drop", S::stack, P, false, 0.26, "card", "position", QPointF(360, 80));
        row("stack card: 1.04 at the drop", S::stack, P, false, 0.26, "card", "scale", 1.04);
        row("deck 0", S::stack, P, false, 1.0, "deck-0", "position", QPointF(360, 119));
        row("deck 1", S::stack, N, false, 1.0, "deck-1", "position", QPointF(360, 124));
        row("deck 0 scale", S::stack, P, false, 1.0, "deck-0", "scale", 0.95);
        row("deck 1 scale", S::stack, P, false, 1.0, "deck-1", "scale", 0.9);
        row("deck 0 shown", S::stack, P, false, 1.0, "deck-0", "opacity", 1.0);
        row("deck sharp", S::stack, P, false, 1.0, "deck-1", "blur", 0.0);
        row("deck before it shows", S::stack, P, false, 0.06, "deck-1", "scale", 0.9 * 0.95);
        row("deck, reduced: fading in", S::stack, P, true, 0.1, "deck-0", "opacity", 0.5);
        row("deck, reduced: end scale", S::stack, P, true, 0.1, "deck-1", "scale", 0.9);
        row("deck, reduced: sharp", S::stack, P, true, 0.1, "deck-0", "blur", 0.0);
        row("deck only for the stack", S::flood, P, false, 1.0, "deck-0", "hidden", true);

        // The coin dims the card's thumbnail from 1 to 0.35 over 0.16 s from 1.42 s, and leaves
        // from the thumbnail's centre, sharp by then.
        row("thumbnail before the coin", S::coin, P, false, 1.42, "thumb", "opacity", 1.0);
        row("thumbnail dimmed", S::coin, P, false, 1.6, "thumb", "opacity", 0.35);
        row("thumbnail, reduced", S::coin, P, true, 1.6, "thumb", "opacity", 1.0);
        row("thumbnail, other style", S::flood, P, false, 1.6, "thumb", "opacity", 1.0);
        row("coin leaves the thumbnail (pill)", S::coin, P, false, 1.62, "coin", "position", QPointF(201, 76));
        row("coin leaves the thumbnail (notch)", S::coin, N, false, 1.62, "coin", "position", QPointF(201, 72));
        row("coin sharp as it leaves", S::coin, P, false, 1.62, "coin", "blur", 0.0);
        row("coin blurred as it appears", S::coin, P, false, 1.42, "coin", "blur", 2.0);
        row("coin, reduced: never blurred", S::coin, P, true, 1.42, "coin", "blur", 0.0);

        // The split's pills: they pop out 70 points inwards, 22 higher and at 0.9, blurred by 2,
        // and leave inwards, 24 points up, at 0.9.
        row("pill at its start: scale", S::split, P, false, 0.14, "splitAmount", "scale", 0.9);
        row("pill at its start: blur", S::split, P, false, 0.14, "splitAmount", "blur", 2.0);
        row("second pill 0.04 s later", S::split, P, false, 0.14, "splitProduct", "scale", 0.9);
        row("pill at rest: scale", S::split, P, false, 1.0, "splitProduct", "scale", 1.0);
        row("pill at rest: sharp", S::split, P, false, 1.0, "splitAmount", "blur", 0.0);
        row("pill gone: scale", S::split, P, false, 1.94, "splitAmount", "scale", 0.9);
        row("pill gone: blur", S::split, P, false, 1.94, "splitProduct", "blur", 2.0);
        row("pills, reduced: not scaled", S::split, P, true, 0.14, "splitAmount", "scale", 1.0);
        row("pills, reduced: not blurred", S::split, P, true, 0.14, "splitProduct", "blur", 0.0);

        // The receipt's slip hangs from the island's lower edge, 172 points printed.
        row("slip printed", S::receipt, P, false, 1.0, "slip", "position", QPointF(360, 36));
        row("slip printed: all shows", S::receipt, P, false, 1.0, "slipMask", "frame", QRectF(0, 0, 204, 172));
        row("slip before printing", S::receipt, N, false, 0, "slip", "position", QPointF(360, 32 - 172));
        row("slip before printing: nothing shows", S::receipt, N, false, 0, "slipMask", "frame",
            QRectF(0, 172, 204, 0));
        row("slip fed back", S::receipt, P, false, 3.52, "slip", "opacity", 0.0);
        row("slip only for the receipt", S::tally, P, false, 1.0, "slip", "hidden", true);

        // The tally's chip over the right wing, 22 points below the notch.
        row("chip (pill)", S::tally, P, false, 0.5, "chip", "position", QPointF(448, 58));
        row("chip (notch)", S::tally, N, false, 0.5, "chip", "position", QPointF(500.5, 54));
        row("chip dropping in", S::tally, P, false, 0.1, "chip", "position", QPointF(448, 52));
        row("chip dropping in: scale", S::tally, P, false, 0.1, "chip", "scale", 0.95);
        row("chip merged", S::tally, P, false, 1.25, "chip", "position", QPointF(448, 28));
        row("chip merged: scale", S::tally, P, false, 1.25, "chip", "scale", 0.9);
        row("chip merged: gone", S::tally, P, false, 1.25, "chip", "opacity", 0.0);
        row("chip only for the tally", S::receipt, P, false, 0.5, "chip", "hidden", true);

        // The swipe's band spans the island with its ears; its mask sweeps across.
        row("band (pill)", S::swipe, P, false, 1.0, "band", "frame", QRectF(174, 0, 372, 36));
        row("band (notch)", S::swipe, N, false, 1.0, "band", "frame", QRectF(161.5, 0, 397, 32));
        row("band across", S::swipe, P, false, 1.0, "bandMask", "frame", QRectF(0, 0, 372, 36));
        row("band not yet", S::swipe, P, false, 0, "bandMask", "frame", QRectF(0, 0, 0, 36));
        row("band gone", S::swipe, P, false, 2.7, "bandMask", "frame", QRectF(372, 0, 0, 36));
        row("band only for the swipe", S::tally, P, false, 1.0, "band", "hidden", true);

        // The solid web styles: the green fill over the canvas, the "+" amount and its line.
        row("solid fill", S::floodWeb, P, false, 1.0, "solid", "frame", QRectF(0, 0, 720, 760));
        row("solid fill shown", S::floodWeb, P, false, 1.0, "solid", "opacity", 1.0);
        row("solid amount (pill)", S::floodWeb, P, false, 1.0, "solidAmount", "frame", QRectF(180, 44, 360, 36));
        row("solid detail (notch)", S::floodWeb, N, false, 1.0, "solidDetail", "frame", QRectF(180, 80, 360, 18));
        row("solid amount shown", S::floodWeb, P, false, 1.0, "solidAmount", "opacity", 1.0);
        row("solid detail at 0.75", S::floodWeb, P, false, 1.0, "solidDetail", "opacity", 0.75);
        row("rich solid: its card carries the text", S::floodRich, P, false, 1.0, "solidAmount", "opacity", 0.0);
        row("solid only for the solid styles", S::flood, P, false, 1.0, "solid", "hidden", true);
        row("icon in ink on the solid fill", S::floodWeb, P, false, 1.0, "bagInk", "opacity", 1.0);
        row("green icon gone on the solid fill", S::floodWeb, P, false, 1.0, "bag", "opacity", 0.0);

        // The marquee strip, 400 points wide, 3 below the notch.
        row("marquee (pill)", S::tickerWeb, P, false, 1.0, "marquee", "frame", QRectF(160, 39, 400, 20));
        row("marquee without thumbnail", S::tickerWeb, P, false, 1.0, "marqueeThumb", "hidden", true);
        row("rich marquee's thumbnail", S::tickerRich, P, false, 1.0, "marqueeThumb", "hidden", false);
        row("marquee only for the tickers", S::tally, P, false, 1.0, "marquee", "hidden", true);

        // The ripple's rings: at the notch's middle 16 points down, 42 to 504 points, 0.15 s
        // apart, fully seen 0.08 s into their second.
        row("ring 0 at its start: position", S::ripple, P, false, 0, "rings-0", "position", QPointF(360, 16));
        row("ring 0 at its start: scale", S::ripple, P, false, 0, "rings-0", "scale", 0.35);
        row("ring 0 at its start: unseen", S::ripple, P, false, 0, "rings-0", "opacity", 0.0);
        row("ring 1 seen", S::ripple, P, false, 0.23, "rings-1", "opacity", 0.9);
        row("ring 0 at its end: scale", S::ripple, P, false, 1.0, "rings-0", "scale", 4.2);
        row("ring 0 at its end: gone", S::ripple, P, false, 1.0, "rings-0", "opacity", 0.0);
        row("rings, reduced: unseen", S::ripple, P, true, 0.23, "rings-1", "opacity", 0.0);
        row("rings only for the ripple", S::flood, P, false, 0.23, "rings-1", "opacity", 0.0);
    }

    void placements()
    {
        QFETCH(OrderStyle, style);
        QFETCH(Where, where);
        QFETCH(bool, reduced);
        QFETCH(double, t);
        QFETCH(QString, layer);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        Played played(style, where, reduced);
        const Layer& l = played.at(t, layer);
        QVariant actual;
        bool same = false;
        if (property == u"position") {
            actual = l.position();
            same = near(l.position(), expected.toPointF());
        } else if (property == u"anchor") {
            actual = l.anchorPoint();
            same = near(l.anchorPoint(), expected.toPointF());
        } else if (property == u"frame") {
            actual = l.frame();
            same = near(l.frame(), expected.toRectF());
        } else if (property == u"scale") {
            actual = l.transform().m11();
            same = near(l.transform().m11(), expected.toDouble()) && near(l.transform().m22(), expected.toDouble());
        } else if (property == u"opacity") {
            actual = l.opacity();
            same = near(l.opacity(), expected.toDouble());
        } else if (property == u"blur") {
            actual = l.blurRadius();
            same = near(l.blurRadius(), expected.toDouble());
        } else if (property == u"hidden") {
            actual = l.isHidden();
            same = l.isHidden() == expected.toBool();
        }
        QVERIFY2(same, qPrintable(layer + u" "_s + property + u" is "_s + shown(actual) + u", expected "_s + shown(expected)));
    }

    // Placements that follow measured texts: the coin's target at the idle count, the pills
    // beside the centre line, the band's word and amount, the marquee's travel and cut, the
    // ticker's right text with and without a flag, the standing's symbols around the total.
    void placementsOfTexts()
    {
        using arrival::textWidth;
        const FontSpec count = mono(13, QFont::Medium);
        const QString amount = money(129, u"EUR");  // the sample order
        const QString plus = u"+"_s + amount;

        // The coin lands at y 16 on the middle of the idle count "12" (the pill: wings of 176).
        {
            Played p(S::coin);
            const Layer& coin = p.at(2.2, u"coin");
            const double bag = layer(p.rig.surface, u"bag").frame().width();
            const double fw = textWidth(u"12", count);
            const double content = 360 - 352.0 / 2 + (176 - bag - 9 - fw) / 2;
            QVERIFY(near(coin.position(), QPointF(content + bag + 9 + fw / 2, 16)));
        }
        // The pills rest 4 points either side of the centre line, 28 below the notch; the
        // product pill is its title's width plus 58, and 23 more with a flag.
        for (const bool flagged : {false, true}) {
            Played p(S::split, Where::pill, false, [flagged](ArrivalInputs& in) {
                if (flagged)
                    in.session->order.place = u"Berlin \U0001F1E9\U0001F1EA"_s;
            });
            p.rig.surface.render(1.0);
            const double aw = textWidth(amount, mono(17, QFont::DemiBold)) + 32;
            const double title = std::min(textWidth(p.rig.surface.session()->order.title,
                                                    arrival::uiFont(13, InterWeight::medium)), 190.0);
            QVERIFY(title > 0);
            const double pw2 = title + (flagged ? 81 : 58);
            QVERIFY(near(layer(p.rig.surface, u"splitAmount").position(), QPointF(360 - 4 - aw / 2, 64)));
            QVERIFY(near(layer(p.rig.surface, u"splitAmount").bounds(), QRectF(0, 0, aw, 40)));
            QVERIFY(near(layer(p.rig.surface, u"splitMoney").frame(), QRectF(16, 9, aw - 32, 24)));
            QVERIFY(near(layer(p.rig.surface, u"splitProduct").position(), QPointF(360 + 4 + pw2 / 2, 64)));
            QVERIFY(near(layer(p.rig.surface, u"splitProduct").bounds(), QRectF(0, 0, pw2, 40)));
            QVERIFY(near(layer(p.rig.surface, u"splitTitle").frame(), QRectF(42, 10, title, 22)));
            QVERIFY(near(layer(p.rig.surface, u"splitFlag").frame(), QRectF(title + 50, 10, 17, 22)));
            // Entering (the amount not counting yet): 70 points inwards, 22 higher.
            p.rig.surface.render(0.14);
            const double zero = textWidth(money(0, u"EUR"), mono(17, QFont::DemiBold)) + 32;
            QVERIFY(near(layer(p.rig.surface, u"splitAmount").position(), QPointF(360 - 4 - zero / 2 + 70, 42)));
            // Leaving: inwards, 24 up.
            p.rig.surface.render(1.94);
            QVERIFY(near(layer(p.rig.surface, u"splitProduct").position(), QPointF(360 + 4 + pw2 / 2 - 70, 40)));
        }
        // The band's word 34 points into the band, its amount centred on the right wing.
        {
            Played p(S::swipe);
            p.rig.surface.render(1.0);
            const double lw = textWidth(u"Paid", mono(13, QFont::DemiBold));
            const double rw = textWidth(plus, mono(15, QFont::Bold));
            QVERIFY(near(layer(p.rig.surface, u"bandLeft").frame(), QRectF(34, 10, lw + 1, 18)));
            QVERIFY(near(layer(p.rig.surface, u"bandRight").frame(), QRectF(448 - rw / 2 - 174, 9, rw + 1, 20)));
        }
        // The marquee's text starts at the strip's right end and ends centred; the rich one leaves
        // 22 points for its thumbnail and is cut at 354 points.
        {
            Played p(S::tickerWeb);
            const double tw = textWidth(plus + u" · Order received"_s, count);
            QVERIFY(near(p.at(0.12, u"marqueeText").frame(), QRectF(400, 1, tw + 1, 18)));
            QVERIFY(near(p.at(1.02, u"marqueeText").frame(), QRectF((400 - tw) / 2, 1, tw + 1, 18)));
        }
        {
            Played p(S::tickerRich, Where::pill, false, [](ArrivalInputs& in) {
                in.session->order.title = QString(60, u'W');
            });
            QVERIFY(near(p.at(1.02, u"marqueeText").frame(), QRectF(34, 1, 355, 18)));
            QVERIFY(near(layer(p.rig.surface, u"marqueeThumb").frame(), QRectF(12, 2, 16, 16)));
            QVERIFY(near(p.at(0.12, u"marqueeThumb").frame(), QRectF(400, 2, 16, 16)));
        }
        // The ticker's right text: exactly the amount without a flag, 24 more with one, the
        // amount at its right end and the flag at its left.
        for (const bool flagged : {false, true}) {
            Played p(S::ticker, Where::pill, false, [flagged](ArrivalInputs& in) {
                if (flagged)
                    in.session->order.place = u"Berlin \U0001F1E9\U0001F1EA"_s;
            });
            const Layer& right = p.at(1.0, u"altRight");
            const double tw = textWidth(plus, count);
            const double aw = tw + (flagged ? 24 : 0);
            QVERIFY(near(right.bounds(), QRectF(0, 0, aw, 20)));
            QVERIFY(near(right.position(), QPointF(360 + 520.0 / 4, 18)));  // the wing of a 520 island
            QVERIFY(near(layer(p.rig.surface, u"tickerAmount").frame(), QRectF(aw - tw, 0, tw, 20)));
            QVERIFY(near(layer(p.rig.surface, u"tickerFlag").frame(), QRectF(0, 0, 17, 20)));
        }
        // The standing's symbols around the total, 3 points from it, the group centred on the
        // right wing.
        {
            Played p(S::tally, Where::pill, false, [](ArrivalInputs& in) { in.standing = DayStanding::record; });
            p.rig.surface.render(0.5);
            const Layer& lead = layer(p.rig.surface, u"standingLead");
            const Layer& trail = layer(p.rig.surface, u"standingTrail");
            QVERIFY(!lead.contents().isNull() && !trail.contents().isNull());
            const double width = p.rig.surface.moneyStrip().width();
            const double leadRoom = lead.bounds().width() + 3;
            const double trailRoom = trail.bounds().width() + 3;
            const double x = 448 + (leadRoom - trailRoom) / 2;
            QVERIFY(near(p.rig.surface.moneyStrip().layer()->position(), QPointF(x, 18)));
            QVERIFY(near(lead.position(), QPointF(x - width / 2 - leadRoom + lead.bounds().width() / 2, 18)));
            QVERIFY(near(trail.position(), QPointF(x + width / 2 + trailRoom - trail.bounds().width() / 2, 18)));
        }
    }

    // The wings' colours: the flood turns the count and the total to its text colour while it
    // passes, the solid fill turns them to ink, a record day draws the total in gold.
    void wingColours_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("record");
        QTest::addColumn<QColor>("total");
        QTest::addColumn<QColor>("count");
        const MoneyPalette& palette = MoneyPalette::current();
        const QColor bright = colorFromHex(palette.bright);
        const QColor floodText = colorFromHex(palette.floodText);
        const QColor ink = colorFromHex(0x04140C);
        QTest::newRow("flood passing") << S::flood << 0.3 << false << floodText << floodText;
        QTest::newRow("flood gone") << S::flood << 1.0 << false << bright << QColor(Qt::white);
        QTest::newRow("solid fill") << S::floodWeb << 1.0 << false << ink << ink;
        QTest::newRow("solid fill, record") << S::floodWeb << 1.0 << true << ink << ink;
        QTest::newRow("record") << S::tally << 0.5 << true << colorFromHex(DayStanding::goldHex) << QColor(Qt::white);
        QTest::newRow("flood passing, record") << S::flood << 0.3 << true << floodText << floodText;
    }

    void wingColours()
    {
        QFETCH(OrderStyle, style);
        QFETCH(double, t);
        QFETCH(bool, record);
        QFETCH(QColor, total);
        QFETCH(QColor, count);
        Played p(style, Where::pill, false, [record](ArrivalInputs& in) {
            if (record)
                in.standing = DayStanding::record;
        });
        p.rig.surface.render(t);
        const TextLayer* strip = firstText(*p.rig.surface.moneyStrip().layer());
        QVERIFY(strip);
        QVERIFY2(near(strip->foregroundColor(), total, 0), qPrintable(strip->foregroundColor().name()));
        const QColor counted = text(p.rig.surface, u"countLabel").foregroundColor();
        QVERIFY2(near(counted, count, 0), qPrintable(counted.name()));
    }

    // On a pill whose wing is at most 17 points wide, the ticker's left text shrinks to a point.
    void tickerTextOnANarrowWing()
    {
        Played p(S::ticker, Where::pill, false, [](ArrivalInputs& in) { in.idlePose = IslandPose(20, 36, 10); });
        const Layer& wing = p.at(0, u"altWing");
        const double k = 0.95 / 157;
        QVERIFY(near(wing.transform().m11(), k));
        QVERIFY(near(wing.position(), QPointF(360 - 20.0 / 4 + 157 * k / 2, 19)));
        // A wide wing fits the text at full size in the pill's left half.
        const Layer& wide = p.at(1.0, u"altWing");
        QVERIFY(near(wide.transform().m11(), 1.0));
        QVERIFY(near(wide.position(), QPointF(360 - 520.0 / 4 + 157.0 / 2, 19)));
    }

    // The split's pills join the clickable rectangle only above 5 % opacity: just under it (the
    // nearest a fade's instant comes to 0.05 itself) they do not, just over it they do.
    void pillsJoinTheClickableRectAboveFivePercent()
    {
        for (const double t : {0.01, 0.0100001}) {
            Played p(S::split, Where::pill, true);
            p.rig.surface.render(t);
            const bool above = t > 0.01;
            const QRectF pill = layer(p.rig.surface, u"splitAmount").frame();
            QCOMPARE(p.rig.surface.hitRect().contains(pill), above);
        }
    }
};

QTEST_MAIN(ArrivalPlacements)
#include "tst_arrival_placements.moc"
