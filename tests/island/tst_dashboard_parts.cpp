/*
 * Checks the layout of the dashboard's pieces as plain values: it calls the layout functions with
 * fixed inputs and compares the texts, colours, rectangles and points they return, without showing
 * a widget. Small builders make one order and lay it out at a fixed time, zone and locale, so the
 * expected strings hold on any machine. Slots ending in _data feed rows to the slot of the same
 * name, while the others build their inputs inline. One test goes through the whole island model
 * instead, to reach the hot regions and their tool tips.
 */
#include "island/island_model.h"
#include "island/order_rows.h"
#include "island/stat_grid.h"
#include "model/money.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"
#include "visual/island_tokens.h"
#include "visual/money_palette.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();

// Amount, currency and creation time are the same for every order; the tests vary only what they
// pass. 14:00 UTC pairs with the 14:05 that row() takes as now, which gives "5 min ago".
Order richOrder(const QString& title, const QString& place, const QString& name, bool cancelled, bool test)
{
    Order order;
    order.id = u"o-1"_s;
    order.title = title;
    order.place = place;
    order.name = name;
    order.cancelled = cancelled;
    order.test = test;
    order.amount = 1234.5;
    order.currency = u"EUR"_s;
    order.created = QDateTime(QDate(2024, 3, 10), QTime(14, 0), Qt::UTC);
    return order;
}

// Now, time zone and locale are passed in rather than read from the system: en_US is what makes
// 1234.5 read "€1,234.50".
RichOrderRow row(const Order& order)
{
    return layoutRichRow(order, QRectF(0, 0, 472, 56), {}, QDateTime(QDate(2024, 3, 10), QTime(14, 5), Qt::UTC),
                         QTimeZone::utc(), QLocale(u"en_US"_s));
}

} // namespace

// The expanded dashboard's parts: change labels, charts, the grid's figures, the rich rows.
class DashboardParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and again for each data row.
    void init() { test::failOnPaintingWarnings(); }

    // Runs once, before the first init(). Text widths depend on the fonts, so they have to be
    // registered before anything is laid out.
    void initTestCase() { FontKit::registerFonts(); }

    // The sign picks arrow and colour before rounding, and the text shows the magnitude alone:
    // −0.4 reads "0%" but still points down in red. Zero counts as up.
    void changeLabel_data()
    {
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("arrow");
        // Qt Test requires a streamed value to have exactly its column's type, hence the u suffix
        // on the hex colours and 0.0 rather than 0 for the change.
        QTest::addColumn<quint32>("color");
        // Read from the current palette, unlike the red and grey below, which are fixed values.
        const quint32 green = MoneyPalette::current().bright;
        QTest::newRow("0: up, green") << 0.0 << u"0%"_s << u"arrow.up.right"_s << green;
        QTest::newRow("−0.4: down, red") << -0.4 << u"0%"_s << u"arrow.down.right"_s << 0xFF7A6Eu;
        QTest::newRow("12.5 rounds away from zero") << 12.5 << u"13%"_s << u"arrow.up.right"_s << green;
        QTest::newRow("−12.5") << -12.5 << u"13%"_s << u"arrow.down.right"_s << 0xFF7A6Eu;
        QTest::newRow("1500 is capped") << 1500.0 << u"999%"_s << u"arrow.up.right"_s << green;
        QTest::newRow("NaN counts as none") << notANumber << u"—"_s << QString() << 0x8A8A84u;
        QTest::newRow("∞ counts as none") << infinite << u"—"_s << QString() << 0x8A8A84u;
        QTest::newRow("−∞ counts as none") << -infinite << u"—"_s << QString() << 0x8A8A84u;
    }

    void changeLabel()
    {
        QFETCH(double, change);
        QFETCH(QString, arrow);
        QFETCH(quint32, color);
        const ChangeLabel label = layoutChangeLabel(change, 0, 10);
        // QTEST compares with the current row's "text" column by itself, so that column is not
        // fetched above.
        QTEST(label.text.text, "text");
        QCOMPARE(label.text.color, colorFromHex(color));
        // A missing arrow is compared as an empty name, so one line covers rows with and without
        // an arrow.
        QCOMPARE(label.arrow ? label.arrow->name : QString(), arrow);
        if (label.arrow)
            QCOMPARE(label.arrow->color, colorFromHex(color));
        // No change at all gives the same dash as a change that is not finite. This does not
        // depend on the row.
        QCOMPARE(layoutChangeLabel(std::nullopt, 0, 10).text.text, u"—"_s);
    }

    // The slot hides the function of the same name inside this class, so calls to the function
    // need the trelbo:: prefix. In a height of 34, values run from y = 33 (zero) up to y = 4 (the
    // scale's maximum), a span of 29; each value takes 240 / 24 = 10 points of width.
    void sparklinePoints()
    {
        const QSizeF size(240, 34);
        // One value at the top: from the day's start to 4 points below the top edge.
        QCOMPARE(trelbo::sparklinePoints({5}, 5, size), QPolygonF({QPointF(0, 33), QPointF(10, 4)}));
        // All zeros lie 1 point above the lower edge.
        for (const QPointF& p : trelbo::sparklinePoints({0, 0, 0}, 1, size))
            QCOMPARE(p.y(), 33.0);
        // 24 values reach the right edge.
        QCOMPARE(trelbo::sparklinePoints(QList<double>(24, 1), 2, size).last().x(), 240.0);
        // A chart's scale is at least 1 and takes the larger day; yesterday needs two values.
        const Sparkline chart = layoutSparkline({0, 0}, {3}, QRectF(10, 20, 240, 34));
        // Today is the first list, yesterday the second; {3} is a single value, so no line is
        // drawn for it.
        QVERIFY(chart.yesterday.isEmpty());
        // The frame's origin is added to the points: x = 10 + 0, y = 20 + 33. The baseline lies
        // half a point lower.
        QCOMPARE(chart.today.first(), QPointF(10, 53));
        QCOMPARE(chart.baseline, QLineF(10, 53.5, 250, 53.5));
        // Yesterday's 4 sets the scale, so today's 2 rises half the span: 33 − 14.5 = 18.5.
        QCOMPARE(layoutSparkline({2}, {0, 4}, QRectF(0, 0, 240, 34)).today.last().y(), 33 - 2.0 / 4 * 29);
    }

    // An unknown day shows dashes, whereas a known day without sales shows zeros. With traffic,
    // the last two cards change from order figures to visitors and sessions, and the tool tip
    // about calculated statistics goes away.
    void gridFigures_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<bool>("traffic");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("toolTip");
        const QStringList orders{u"TOTAL SALES"_s, u"ORDERS"_s, u"AVERAGE ORDER VALUE"_s, u"ITEMS SOLD"_s};
        const QString fromOrders = u"Showing statistics calculated from orders."_s;
        QTest::newRow("nothing known") << false << false << orders << QStringList(4, u"–"_s) << fromOrders;
        QTest::newRow("a day with empty statistics") << true << false << orders
                                                     << QStringList{u"€0.00"_s, u"0"_s, u"€0.00"_s, u"0"_s} << fromOrders;
        QTest::newRow("traffic without yesterday") << true << true
                                                   << QStringList{u"TOTAL SALES"_s, u"ORDERS"_s, u"VISITORS TODAY"_s, u"SESSIONS"_s}
                                                   << QStringList{u"€0.00"_s, u"0"_s, u"1,204"_s, u"1,530"_s} << QString();
    }

    void gridFigures()
    {
        QFETCH(bool, snapshot);
        QFETCH(bool, traffic);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, values);
        std::optional<Snapshot> day;
        if (snapshot) {
            day.emplace();
            day->currency = u"EUR"_s;
        }
        std::optional<Traffic> visits;
        // Visitors have no yesterday, so their card gets neither arrow nor "versus"; sessions
        // compare 1530 with 1000.
        if (traffic)
            visits = Traffic{1204, std::nullopt, 1530, 1000, {1, 2, 3}, {}};
        const StatGridModel grid = layoutStatGrid(day, visits, u"EUR"_s, QRectF(0, 0, 450, statGridHeight));
        // The width of 450 splits into 250 for the lead column and 200 for the other. The last
        // card starts at (250, 152), the lead card's lower right corner.
        QCOMPARE(grid.leadWidth, 250.0);
        QCOMPARE(grid.cards[0].cell, QRectF(0, 0, 250, 152));
        QCOMPARE(grid.cards[3].cell, QRectF(250, 152, 200, 86));
        QTEST(grid.toolTip, "toolTip");
        for (int i = 0; i < 4; ++i) {
            const StatCard& card = grid.cards[std::size_t(i)];
            QCOMPARE(card.title.text, titles[i]);
            QCOMPARE(card.value.text, values[i]);
            QVERIFY(!card.chart);
            // Sessions against a yesterday: the only change here.
            const bool change = traffic && i == 3;
            QCOMPARE(card.change.arrow.has_value(), change);
            QCOMPARE(card.versus.has_value(), change);
        }
        // (1530 − 1000) / 1000 = 53 %.
        QCOMPARE(grid.cards[3].change.text.text, traffic ? u"53%"_s : u"—"_s);
    }

    // A card with today's series shows its chart and hour axis; the heights add up to the row.
    void leadCardWithChart()
    {
        const StatCard card = layoutStatCard({u"Total sales"_s, u"€2,068"_s, true, 20.3, {1, 2, 3}, {1, 1}},
                                             QRectF(0, 0, 250, statTopHeight));
        QVERIFY(card.chart);
        // The parts above the chart add up to y = 93. Its width is the card's 250 less 14 on
        // either side, and the axis ends at the same right edge, 236.
        QCOMPARE(card.chart->frame, QRectF(14, 12 + 18 + 2 + 36 + 17 + 8, 222, 34));
        QCOMPARE(card.axis.size(), 4);
        QCOMPARE(card.axis.last().frame.right(), 236.0);
        QCOMPARE(card.axis.first().frame.bottom() + 11, statTopHeight);
        QCOMPARE(card.versus->text, u"vs yesterday"_s);
        QCOMPARE(card.value.font.size(), 30.0);
    }

    // The separator appears only between two parts that are both present, never at an end.
    void subtitleJoins_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("both") << u"Berlin"_s << u"#1042"_s << u"Berlin · #1042"_s;
        QTest::newRow("place alone") << u"Berlin"_s << QString() << u"Berlin"_s;
        QTest::newRow("name alone") << QString() << u"#1042"_s << u"#1042"_s;
        QTest::newRow("neither") << QString() << QString() << QString();
    }

    void subtitleJoins()
    {
        QFETCH(QString, place);
        QFETCH(QString, name);
        QTEST(orderSubtitle(place, name), "subtitle");
    }

    // A cancelled test order: dim title, struck amount, "Cancelled" then "Test"; the badges show
    // with an empty subtitle too.
    void richRowOfACancelledTestOrder()
    {
        const RichOrderRow r = row(richOrder(u"Desk"_s, QString(), QString(), true, true));
        QCOMPARE(r.subtitle.text, QString());
        QCOMPARE(r.badges.size(), 2);
        QCOMPARE(r.badges[0].text.text, u"Cancelled"_s);
        QCOMPARE(r.badges[0].text.color, Tok::redBright());
        QCOMPARE(r.badges[1].text.text, u"Test"_s);
        // The capsules must not touch or overlap: the second starts strictly to the right of the
        // first.
        QVERIFY(r.badges[1].capsule.left() > r.badges[0].capsule.right());
        QCOMPARE(r.title.color, Tok::textTertiary());
        QCOMPARE(r.amount.color, Tok::textTertiary());
        QVERIFY(r.amount.strike);
        QCOMPARE(r.time.text, u"5 min ago"_s);
        QCOMPARE(r.time.color, Tok::textTertiary());
        // The counterpart: without either flag there are no badges and no strike.
        const RichOrderRow plain = row(richOrder(u"Desk"_s, u"Berlin"_s, QString(), false, false));
        QVERIFY(plain.badges.isEmpty());
        QVERIFY(!plain.amount.strike);
        QCOMPARE(plain.amount.text, u"€1,234.50"_s);
        QCOMPARE(plain.thumb.frame.size(), QSizeF(30, 30));
    }

    // An amount too wide for its column first shrinks to 75 %, then is cut.
    void longAmountShrinksThenCuts()
    {
        Order order = richOrder(u"Desk"_s, {}, {}, false, false);
        order.amount = 1234567890.5;
        const RichOrderRow r = row(order);
        // 0.75 is the smallest scale; text still too wide at that scale loses its end to an
        // ellipsis.
        QCOMPARE(r.amount.scale, 0.75);
        QVERIFY(r.amount.text.endsWith(u"…"));
        QVERIFY(r.amount.width() <= orderAmountWidth);
    }

    // The row's help tag is its title as plain text, markup and all; the rows take the pointing
    // hand, with a hover background that fades in.
    void richRowsInTheDashboard()
    {
        // The model has a dashboard to look into only with the expanded feature on, here in hover
        // mode.
        IslandInputs in;
        in.mode = Store::Mode::hover;
        in.features.expandedDashboard = true;
        // Set apart from the single order listed below: the footer's "View all 6 orders today"
        // takes its number from this text, not from the list's length.
        in.countText = u"6"_s;
        in.now = QDateTime(QDate(2024, 3, 10), QTime(14, 5), Qt::UTC);
        in.lastFive = {richOrder(u"<b>x</b>"_s, {}, {}, false, false)};
        const IslandModel m = islandModel(in, NotchGeometry::pill());
        const HotRegion* hot = m.hotRegionAt(m.dashboard->richRows[0].frame.center());
        QVERIFY(hot);
        QCOMPARE(hot->action, HotRegion::Action::openOrder);
        QCOMPARE(hot->cursor, std::optional(Qt::PointingHandCursor));
        QCOMPARE(hot->pressed, HotRegion::Pressed::dim);
        QTextDocument shown;
        // Qt tool tips may read text as HTML. Parsing the tag as HTML and getting the literal
        // "<b>x</b>" back proves that the title's markup was escaped.
        shown.setHtml(plainToolTip(hot->toolTip));
        QCOMPARE(shown.toPlainText(), u"<b>x</b>"_s);
        // "View all" is a link across the footer.
        const HotRegion* link = m.hotRegionAt(m.dashboard->footer.link.center());
        QCOMPARE(link->action, HotRegion::Action::openOrders);
        QCOMPARE(m.dashboard->footer.text.text, u"View all 6 orders today"_s);
    }

    // The scale overshoots to 1.2, dips to 0.95 and comes back to exactly 1, so the thumb ends at
    // its own size. Between keys only the bounds are checked, which leaves the easing free.
    void thumbBounceKeys()
    {
        QCOMPARE(thumbBounceScale(0), 1.0);
        QCOMPARE(thumbBounceScale(0.1), 1.2);
        QCOMPARE(thumbBounceScale(0.25), 0.95);
        QCOMPARE(thumbBounceScale(0.4), 1.0);
        QVERIFY(thumbBounceScale(0.05) > 1 && thumbBounceScale(0.05) < 1.2);
    }
};

// Fonts and text layout need a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(DashboardParts)
#include "tst_dashboard_parts.moc"
