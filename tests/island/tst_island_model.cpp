/*
 * Tests how the island's state becomes sizes, texts and clickable areas. Most tests fill an
 * IslandInputs by hand or read one from a Rig's store, pass it with a notch geometry to
 * islandModel(), and compare the returned model field by field. The others put a ViewRig over a
 * store and watch what its view hands on as the store changes: the hit rectangle and its write
 * count, the arrival's updates, and the outcome of presses and releases. Horizontal positions are
 * on a surface centred at x = 360. Each _data() slot supplies the rows for the slot of the same
 * name.
 */
#include "island_fixture.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"
#include "visual/island_tokens.h"

#include <QTest>

using namespace trelbo;
using namespace trelbo::test;
using namespace trelbo::storetest;

// Lets addColumn<NotchGeometry>() and QFETCH carry the type through QVariant. The macro has to
// stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(trelbo::NotchGeometry)

namespace {

// 185 wide and 32 high. Expected values below build on both: wings share what the body has beyond
// 185, and heights are 32 plus the dashboard.
constexpr NotchGeometry notch185{185, 32, false};

// The finding's pieces as one line, and its highlighted piece (empty when none).
QString joined(const QList<TextRun>& runs)
{
    // Colours are dropped here, so finding() walks the same runs a second time to check which
    // piece is green.
    QString text;
    for (const TextRun& run : runs)
        text += run.text;
    return text;
}

// Inputs of a store's day as the compact dashboard shows them, with nothing else known.
IslandInputs dayInputs(std::optional<Snapshot> snapshot = std::nullopt)
{
    // The mode is hover, so callers may dereference the model's unit and dashboard. Clock, zone
    // and locale are fixed to keep the texts the same on every machine. Account, error and orders
    // stay at their defaults until a test sets them.
    IslandInputs in;
    in.mode = Store::Mode::hover;
    in.features = ReleaseFeatures::v1();
    in.countText = u"6"_s;
    in.countUnit = u"orders"_s;
    in.currency = u"EUR"_s;
    in.icon = symbol(OrderIcon::parcel).toString();
    in.snapshot = std::move(snapshot);
    in.now = QDateTime(QDate(2024, 3, 10), QTime(14, 5), Qt::UTC);
    in.zone = QTimeZone::utc();
    in.locale = QLocale(u"en_US"_s);
    return in;
}

Snapshot daySnapshot(double today = 0, double yesterday = 0)
{
    // The total is fixed and independent of the two arguments, which feed just the comparison with
    // yesterday. The zone is Berlin while dayInputs() uses UTC, so a test can tell which of the
    // two formatted a time.
    Snapshot snapshot;
    snapshot.shopName = u"Corner Shop"_s;
    snapshot.currency = u"EUR"_s;
    snapshot.total = 2068.4;
    snapshot.stats.salesToday = today;
    snapshot.stats.salesYesterday = yesterday;
    snapshot.timeZone = QTimeZone("Europe/Berlin");
    return snapshot;
}

} // namespace

// The island's model: sizes, wings, radius, shadow and clickable rectangle for each mode, the
// dashboard's layout and texts, and when the clickable rectangle is written.
class IslandModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls init() before each test function and again for each data row, so the setup is
    // renewed for every one of them.
    void init() { test::failOnPaintingWarnings(); }

    // Runs once before the other slots. The fonts must be registered by then, because layouts
    // depend on text widths such as totalFont.advance().
    void initTestCase() { FontKit::registerFonts(); }

    void shapeForEachMode_data()
    {
        // Column types must match the streamed values exactly, which is why whole numbers in the
        // rows below are written as 176.0 or 18.0 and the texts as QString literals.
        QTest::addColumn<NotchGeometry>("notch");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QSizeF>("body");
        QTest::addColumn<double>("wing");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("shadow");
        QTest::addColumn<QRectF>("hit");
        QTest::addColumn<QRectF>("pose");  // width, height and radius as x, y, w
        QTest::addColumn<QString>("total");
        const NotchGeometry pill = NotchGeometry::pill();
        // Bodies are centred, so the hit rectangle starts at 360 - 352 / 2 = 184. Each wing is
        // half the body, 352 / 2 = 176, which leaves no gap. The resting pose has radius 10
        // although the body itself has 18.
        QTest::newRow("collapsed pill") << pill << false << false << QSizeF(352, 36) << 176.0 << 18.0 << 0.0
                                        << QRectF(184, 0, 352, 36) << QRectF(352, 36, 10, 0) << u"€2,068"_s;
        // The notch uses up 185 of the width, leaving (377 - 185) / 2 = 96 for each wing. The hit
        // rectangle reaches 10 beyond the body on both sides: 377 + 20 = 397 wide, starting at 360
        // - 198.5 = 161.5.
        QTest::newRow("collapsed notch") << notch185 << false << false << QSizeF(377, 32) << 96.0 << 10.0 << 0.0
                                         << QRectF(161.5, 0, 397, 32) << QRectF(377, 32, 10, 0) << u"€2,068"_s;
        // The height is the notch's 32 plus 290 for a dashboard without orders, and each wing is
        // (520 - 185) / 2 = 167.5. Hovering also switches the total from the short form to the one
        // with cents.
        QTest::newRow("hovered notch, no orders") << notch185 << true << false << QSizeF(520, 322) << 167.5 << 30.0 << 0.4
                                                  << QRectF(90, 0, 540, 322) << QRectF(520, 322, 30, 0) << u"€2,068.40"_s;
        // A pill's hit rectangle equals its body, without the extra 10 on each side that a notch
        // gets. The height is 36 + 290 = 326.
        QTest::newRow("hovered pill") << pill << true << false << QSizeF(520, 326) << 260.0 << 30.0 << 0.4
                                      << QRectF(100, 0, 520, 326) << QRectF(520, 326, 30, 0) << u"€2,068.40"_s;
        // An alert wins: the idle body is collapsed (and hidden) while the arrival rests on the
        // hovered outline.
        QTest::newRow("alert while hovering") << notch185 << true << true << QSizeF(377, 32) << 96.0 << 10.0 << 0.0
                                              << QRectF(161.5, 0, 397, 32) << QRectF(520, 322, 30, 0) << u"€2,068"_s;
        // Without hovering, an alert moves nothing: the expected values repeat the collapsed
        // pill's row, and the difference shows in alertActive alone.
        QTest::newRow("alert on a resting pill") << pill << false << true << QSizeF(352, 36) << 176.0 << 18.0 << 0.0
                                                 << QRectF(184, 0, 352, 36) << QRectF(352, 36, 10, 0) << u"€2,068"_s;
    }

    void shapeForEachMode()
    {
        QFETCH(NotchGeometry, notch);
        QFETCH(bool, hovering);
        QFETCH(bool, alert);
        QFETCH(QRectF, pose);
        QFETCH(QString, total);
        // Hovering and the alert have to be set before IslandInputs::read(), since the inputs are
        // taken from the store as it stands at that call.
        Rig rig(Rig::Kind::preview);
        rig.store->usePreviewSample();
        rig.store->setHovering(hovering);
        if (alert)
            rig.store->testAlert();
        IslandInputs in = IslandInputs::read(*rig.store);
        // The sample day before the test order.
        in.totalShort = shortMoney(2068.4, u"EUR");
        // Both forms are replaced, so each row can check which one the model picks: €2,068 while
        // collapsed, €2,068.40 while hovered without an alert.
        in.totalFull = money(2068.4, u"EUR");
        const IslandModel m = islandModel(in, notch);
        // QTEST compares with the current row's column of that name, so these columns need no
        // QFETCH above.
        QTEST(m.idleSize, "body");
        QTEST(m.wingWidth, "wing");
        QCOMPARE(m.gap, notch.exclusionWidth());
        QTEST(m.radius, "radius");
        QTEST(m.shadowOpacity, "shadow");
        QTEST(m.hitRect, "hit");
        QCOMPARE(m.alertActive, alert);
        // The unit and the dashboard exist just in the hovered state without an alert. Code that
        // dereferences them has to make sure of that state first.
        QCOMPARE(m.unit.has_value(), hovering && !alert);
        QCOMPARE(m.dashboard.has_value(), hovering && !alert);
        QCOMPARE(m.total, total);
        // Unpacks the pose column: x holds the width, y the height and the rectangle's width the
        // radius. For the alert row this is the hovered 520 by 322 outline, although idleSize is
        // the collapsed 377 by 32.
        QCOMPARE(m.idlePose.width.value, pose.x());
        QCOMPARE(m.idlePose.height.value, pose.y());
        QCOMPARE(m.idlePose.radius.value, pose.width());
        QCOMPARE(m.actionLabel, u"Dismiss alert"_s);
        // Clickable regions come and go with the dashboard, so a collapsed island or one with an
        // alert has none.
        QVERIFY(m.hotRegions.empty() == !(hovering && !alert));
        // The wings' parts sit in their wings, beside the gap.
        const WingLayout w = m.wingsAt(m.idleSize.width(), m.leftContentWidth, m.totalFont.advance(m.total));
        // For the collapsed notch the body starts at 360 - 188.5 = 171.5. The left wing ends at
        // 171.5 + 96 = 267.5, the gap lasts until 360 + 92.5 = 452.5, and the right wing ends at
        // 548.5.
        const double left = 360 - m.idleSize.width() / 2;
        QVERIFY(w.glyph.left() >= left && w.count.right() <= left + m.wingWidth);
        QVERIFY(w.total.left() >= 360 + m.gap / 2 && w.total.right() <= 360 + m.idleSize.width() / 2);
    }

    void warningGlyphOnlyWithAnErrorWhileResting_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("warning");
        // The same error is tried in both modes, because hovering moves it from the wing's glyph
        // to a row in the dashboard.
        QTest::newRow("error, resting") << true << false << true;
        QTest::newRow("error, hovered") << true << true << false;
        QTest::newRow("no error") << false << false << false;
    }

    void warningGlyphOnlyWithAnErrorWhileResting()
    {
        QFETCH(bool, error);
        QFETCH(bool, hovered);
        QFETCH(bool, warning);
        IslandInputs in = dayInputs();
        // dayInputs() starts out hovered, so the resting rows have to set the collapsed mode
        // themselves.
        in.mode = hovered ? Store::Mode::hover : Store::Mode::collapsed;
        if (error)
            in.error = u"The figures are late"_s;
        const IslandModel m = islandModel(in, notch185);
        QCOMPARE(m.warning, warning);
        // Without a warning the glyph falls back to the order icon given in the inputs, in green.
        QCOMPARE(m.glyph.name, warning ? u"exclamationmark.triangle.fill"_s : in.icon);
        QCOMPARE(m.glyph.color, warning ? Tok::redBright() : Tok::greenBright());
        // The error row shows in the dashboard instead.
        QCOMPARE(m.dashboard && m.dashboard->error.has_value(), error && hovered);
    }

    // The unit's wording follows the release features, "orders" or "orders today", while the
    // accessible name joins count, unit and full total in one sentence. The total has to be set
    // here because dayInputs() leaves it out.
    void unitAndSummary()
    {
        IslandInputs in = dayInputs();
        in.totalFull = u"€2,068.40"_s;
        QCOMPARE(islandModel(in, notch185).unit->text, u"orders"_s);
        QCOMPARE(islandModel(in, notch185).accessibleName, u"6 orders, €2,068.40"_s);
        in.features.expandedDashboard = true;
        QCOMPARE(islandModel(in, notch185).unit->text, u"orders today"_s);
    }

    // The clickable rectangle: written with onHitChange on the first render and on every change,
    // at once on a hover flip, never during an alert, and not again when an alert ends on the
    // frame it began with (the arrival reports that one).
    void hitReporting()
    {
        Rig rig(Rig::Kind::preview);
        rig.store->usePreviewSample();
        // The ViewRig must exist before the store changes below, as it counts the writes. Its
        // first render accounts for the first one.
        ViewRig v(*rig.store, NotchGeometry::pill());
        QCOMPARE(v.hit.rect, QRectF(184, 0, 352, 36));
        QCOMPARE(v.hitChanges, 1);
        rig.store->setAlertsPaused(false);  // a change that moves nothing
        QCOMPARE(v.hitChanges, 1);
        rig.store->setHovering(true);
        QCOMPARE(v.hit.rect, QRectF(100, 0, 520, 326));
        QCOMPARE(v.hitChanges, 2);

        // A marker that no layout produces. It is assigned directly, so the counter stays at 2,
        // and any write by the view during the alert would replace it.
        v.hit.rect = QRectF(1, 2, 3, 4);  // the arrival's, say
        rig.store->testAlert();
        rig.store->setHovering(false);
        rig.store->setHovering(true);
        // Hovering ends as false on purpose. The idle body is collapsed during an alert and also
        // once it is over, so finishAlert() finds the same rectangle and writes nothing. Ending it
        // hovered would grow the body and add a write.
        rig.store->setHovering(false);
        QCOMPARE(v.hit.rect, QRectF(1, 2, 3, 4));
        QCOMPARE(v.hitChanges, 2);
        rig.store->finishAlert();
        QVERIFY(!rig.store->activeAlert());
        QCOMPARE(v.hitChanges, 2);
        // Hovering after the alert: a frame of its own again.
        rig.store->setHovering(true);
        QCOMPARE(v.hit.rect, QRectF(100, 0, 520, 326));
        QCOMPARE(v.hitChanges, 3);
    }

    // Every change hands the arrival the alert, the figures and the resting pose; its rectangle
    // goes to the hit area unchanged and its press ends the alert.
    void arrivalGetsEveryChange()
    {
        Rig rig(Rig::Kind::preview);
        rig.store->usePreviewSample();
        ViewRig v(*rig.store, notch185);
        QVERIFY(!v.arrival->updates.isEmpty());
        // Before any alert the arrival already gets updates, but without a session.
        QVERIFY(!v.arrival->updates.last().session);
        rig.store->setHovering(true);
        const QString id = rig.store->testAlert();
        // This refers to an element of the list of updates. Each later change adds another one, so
        // the checks after setReduced() call last() again instead of reading through this name.
        const ArrivalInputs& in = v.arrival->updates.last();
        QCOMPARE(in.session->id(), id);
        // A test order is not counted into a day the store knows.
        QCOMPARE(in.count, u"6"_s);
        QCOMPARE(in.total, 2068.4);
        QCOMPARE(in.currency, u"EUR"_s);
        QCOMPARE(in.notch, notch185);
        // The pose is the hovered outline, 520 by 32 + 290 = 322, because hovering was set before
        // the alert began.
        QCOMPARE(in.idlePose, IslandPose(520, 322, 30));
        QCOMPARE(in.actionLabel, u"Dismiss alert"_s);
        QCOMPARE(in.reduced, false);
        const int changes = v.hitChanges;
        // Calls back as the arrival would. The view holds its own rectangle back during an alert,
        // so this path is the one that writes the hit area then, and it counts as one change.
        in.onGeometry(QRectF(10, 0, 300, 40));
        QCOMPARE(v.hit.rect, QRectF(10, 0, 300, 40));
        QCOMPARE(v.hitChanges, changes + 1);
        // Reduced motion and the host scale come from outside the store, yet each must also
        // produce a fresh update for the arrival.
        v.motion.setReduced(true);
        QCOMPARE(v.arrival->updates.last().reduced, true);
        v.view->setHostScale(0.78);
        QCOMPARE(v.arrival->updates.last().scale, 0.78);
        v.arrival->updates.last().onOpen();
        QVERIFY(!rig.store->activeAlert());
    }

    // The dashboard's items run from its top to exactly the height the island grows by, for every
    // number of rows, with and without the error row, in both forms, with and without the note.
    void layoutFillsTheHeight()
    {
        const qint64 now = QDateTime(QDate(2024, 3, 10), QTime(14, 5), Qt::UTC).toMSecsSinceEpoch();
        // Zero rows is the special case, where a placeholder text takes the place of the list.
        // With the three switches the loops cover 6 × 2 × 2 × 2 = 48 layouts.
        for (int rows = 0; rows <= 5; ++rows) {
            for (const bool error : {false, true}) {
                for (const bool expanded : {false, true}) {
                    for (const bool cityHidden : {false, true}) {
                        IslandInputs in = dayInputs(daySnapshot());
                        in.snapshot->cityHidden = cityHidden;
                        in.lastFive = listedOrders(rows, now);
                        in.features.expandedDashboard = expanded;
                        if (error)
                            in.error = u"Late"_s;
                        const IslandModel m = islandModel(in, notch185);
                        const DashboardModel& d = *m.dashboard;
                        // Names the failing combination in the QVERIFY2 messages, as the loops
                        // have no data rows to identify it.
                        const QString at = u"%1 rows, error %2, expanded %3, city hidden %4"_s.arg(rows).arg(error).arg(expanded).arg(cityHidden);
                        // The note about the hidden city adds height in the expanded form alone,
                        // hence expanded && cityHidden for the last argument.
                        QCOMPARE(d.frame.height(), hoverBodyHeight(rows, error, expanded, expanded && cityHidden));
                        QCOMPARE(m.idleSize.height(), 32 + d.frame.height());
                        // Walks the items from top to bottom: each must start exactly where the
                        // previous one ended, and the last must end at the frame's bottom. The
                        // comparison is exact, so a gap or overlap of any size fails.
                        double y = d.frame.top();
                        for (const auto& [kind, rect] : d.items) {
                            QVERIFY2(rect.top() == y, qPrintable(at));
                            y = rect.bottom();
                        }
                        QVERIFY2(y == d.frame.bottom(), qPrintable(at));
                        // Both lists together hold the orders. The next check says which one must
                        // be empty: the plain rows when expanded, the rich rows otherwise.
                        QCOMPARE(d.rows.size() + d.richRows.size(), qsizetype(rows));
                        QCOMPARE(expanded ? d.rows.size() : d.richRows.size(), qsizetype(0));
                        QCOMPARE(d.empty.has_value(), rows == 0);
                        QCOMPARE(d.grid.has_value(), expanded);
                        QCOMPARE(d.cityNote.has_value(), expanded && cityHidden);
                        QCOMPARE(d.error.has_value(), error);
                    }
                }
            }
        }
    }

    // The latest orders depend on the clock; one render reads them once, so the height and the
    // rows agree even when the clock moves between two readings across the seven-day limit.
    void heightAndRowsAgreeAcrossTheWeek()
    {
        Rig rig;
        const qint64 start = storetest::start;
        const qint64 weekMs = 604'800'000;
        NativeCachedState day = storetest::day(10, 1, 25);
        // The order is 500 ms short of a week old at the first reading. The clock then moves on by
        // 1000 ms per reading, so at the second the order is 500 ms past the limit.
        day.events.append({samples::event(10, start - weekMs + 500), false});
        rig.connect(day);
        qint64 clock = start;
        IslandEnvironment environment;
        // Each call returns the current value and then advances it, so a render that read the
        // clock twice would see two different times.
        environment.clock = [&] {
            const qint64 now = clock;
            clock += 1000;
            return now;
        };
        // Set before the view is built, so that its first render, and with it the first clock
        // reading, already has a dashboard.
        rig.store->setHovering(true);
        ViewRig v(*rig.store, notch185, {}, environment);
        const IslandModel& m = v.view->model();
        QCOMPARE(m.dashboard->rows.size(), qsizetype(1));
        // One row makes the dashboard 302 high and the empty list 290, so the height shows whether
        // the order was counted. Body, hit rectangle and resting pose must all agree with it.
        QCOMPARE(m.dashboard->frame.height(), 302.0);
        QCOMPARE(m.idleSize.height(), 32.0 + 302);
        QCOMPARE(m.hitRect.height(), 32.0 + 302);
        QCOMPARE(v.arrival->updates.last().idlePose.height.value, 32.0 + 302);
        // The next render's reading has passed the limit: no row, and the height follows.
        v.view->refresh();
        QCOMPARE(v.view->model().dashboard->rows.size(), qsizetype(0));
        QCOMPARE(v.view->model().dashboard->frame.height(), 290.0);
    }

    void finding_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<double>("today");
        QTest::addColumn<double>("yesterday");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("highlighted");
        // NaN stands for a change that cannot be computed; the finding must then be the neutral
        // sentence, just as when yesterday is 0 and there is nothing to divide by.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QString sales = u"Sales are %1 of yesterday at this time."_s;
        QTest::newRow("ahead") << true << false << true << 130.0 << 100.0 << sales.arg(u"30% ahead") << u"30% ahead"_s;
        // 99.5 against 100 is a change of -0.5 %, which must read as 1% behind. Rounding towards
        // zero or to even would give 0%.
        QTest::newRow("half a percent behind rounds away from zero") << true << false << true << 99.5 << 100.0
                                                                     << sales.arg(u"1% behind") << u"1% behind"_s;
        QTest::newRow("equal") << true << false << true << 100.0 << 100.0 << sales.arg(u"0% ahead") << u"0% ahead"_s;
        QTest::newRow("yesterday 0") << true << false << true << 100.0 << 0.0 << u"Your day’s sales at a glance."_s << QString();
        QTest::newRow("no change that can be told") << true << false << true << nan << 100.0
                                                     << u"Your day’s sales at a glance."_s << QString();
        QTest::newRow("expanded, no snapshot") << true << true << false << 0.0 << 0.0
                                               << u"Your day’s sales at a glance."_s << QString();
        // The message holds markup and a %1 to show that it is neither read as rich text nor used
        // as a format string. With an account present, the sales of 130 against 100 are not
        // mentioned in this form.
        QTest::newRow("an account's message, verbatim") << false << true << true << 130.0 << 100.0
                                                        << u"Offline · <b>saved</b> %1"_s << QString();
        QTest::newRow("no account, no snapshot") << false << false << false << 0.0 << 0.0
                                                 << u"Your store isn’t connected."_s << QString();
        // Without an account, a snapshot still gives the store's zone, taken from daySnapshot().
        QTest::newRow("no account, a snapshot") << false << false << true << 0.0 << 0.0
                                                << u"Store time · Europe/Berlin"_s << QString();
    }

    void finding()
    {
        QFETCH(bool, expanded);
        QFETCH(bool, account);
        QFETCH(bool, snapshot);
        QFETCH(double, today);
        QFETCH(double, yesterday);
        QFETCH(QString, text);
        QFETCH(QString, highlighted);
        IslandInputs in = dayInputs(snapshot ? std::optional(daySnapshot(today, yesterday)) : std::nullopt);
        in.features.expandedDashboard = expanded;
        in.hasAccount = account;
        in.accountMessage = u"Offline · <b>saved</b> %1"_s;
        const QList<TextRun> runs = islandModel(in, notch185).dashboard->header.finding;
        QCOMPARE(joined(runs), text);
        // Collects the green runs alone. An empty result also proves that the neutral sentences
        // carry no highlight.
        QString green;
        for (const TextRun& run : runs) {
            if (run.color == Tok::greenBright())
                green += run.text;
        }
        QCOMPARE(green, highlighted);
    }

    void todaysSalesCard_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("cached");
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        // A saved date is present here too, but while the account is online it must not change the
        // label.
        QTest::newRow("online") << true << false << u"2024-05-01"_s << true << u"TODAY’S SALES"_s << u"€2,068.40"_s;
        QTest::newRow("offline with saved figures") << true << true << u"2024-05-01"_s << true
                                                    << u"SAVED SALES · 2024-05-01"_s << u"€2,068.40"_s;
        QTest::newRow("offline without") << true << true << QString() << true << u"SAVED SALES · "_s << u"€2,068.40"_s;
        QTest::newRow("no snapshot") << false << false << QString() << false << u"TODAY’S SALES"_s << u"—"_s;
    }

    void todaysSalesCard()
    {
        QFETCH(bool, account);
        QFETCH(bool, offline);
        QFETCH(QString, cached);
        QFETCH(bool, snapshot);
        IslandInputs in = dayInputs(snapshot ? std::optional(daySnapshot()) : std::nullopt);
        in.hasAccount = account;
        in.accountOffline = offline;
        // An empty column leaves cachedLocalDate unset, so the "offline without" row tests a
        // missing date; its label then ends after the separator.
        if (!cached.isEmpty())
            in.cachedLocalDate = cached;
        const TodaySalesCard card = *islandModel(in, notch185).dashboard->sales;
        QTEST(card.label.text, "label");
        QTEST(card.amount.text, "amount");
    }

    // The account's figures through the store: offline with saved ones, and the update time in
    // the system's zone and the user's locale.
    void accountThroughTheStore()
    {
        Rig rig;
        NativeCachedState day = storetest::day(10, 3, 123.45);
        day.snapshot.records.local_date = u"2024-05-01"_s;
        // 12:05 UTC on 1 May is 14:05 in Berlin, where summer time is two hours ahead, so the
        // header must read 2:05 PM.
        day.snapshot.as_of = QDateTime(QDate(2024, 5, 1), QTime(12, 5), Qt::UTC).toMSecsSinceEpoch();
        rig.account.setSignedIn(true);
        rig.account.setPhase(AccountLink::Phase::offline);
        rig.account.setMessage(u"Offline · saved alerts · retrying"_s);
        rig.account.setCached(day);
        // The account's fields are all set before announce(), and the store's state is read after
        // turn().
        rig.account.announce();
        storetest::turn();
        rig.store->setHovering(true);
        IslandEnvironment environment;
        environment.zone = QTimeZone("Europe/Berlin");
        environment.locale = QLocale(u"en_US"_s);
        const IslandModel m = islandModel(IslandInputs::read(*rig.store, environment), notch185);
        const DashboardModel& d = *m.dashboard;
        QCOMPARE(d.sales->label.text, u"SAVED SALES · 2024-05-01"_s);
        QCOMPARE(d.header.updated.text, u"Updated 2:05 PM"_s);
        QCOMPARE(joined(d.header.finding), u"Offline · saved alerts · retrying"_s);
        QCOMPARE(d.header.title.text, u"Today at your store"_s);
    }

    // A store with nothing: no snapshot, no account (a preview store), no error.
    void nothingKnown()
    {
        Rig rig(Rig::Kind::preview);
        rig.store->setHovering(true);
        // Copied out by value, because the model it belongs to is a temporary that ends with this
        // statement.
        const DashboardModel d = *islandModel(IslandInputs::read(*rig.store), notch185).dashboard;
        QCOMPARE(d.header.title.text, u"Trelbo"_s);
        QCOMPARE(d.header.updated.text, u"Not connected"_s);
        QCOMPARE(joined(d.header.finding), u"Your store isn’t connected."_s);
        QCOMPARE(d.sales->label.text, u"TODAY’S SALES"_s);
        QCOMPARE(d.sales->amount.text, u"—"_s);
        QCOMPARE(d.empty->text, u"Connect your store to see order alerts"_s);
        QCOMPARE(d.footer.text.text, u"Recent alerts · kept for seven days"_s);
        QCOMPARE(d.frame.height(), 290.0);
        QCOMPARE(d.caption.title.text, u"LATEST ORDERS"_s);
        // The title row holds the title, the update time and the gear; the gear alone takes input.
        QVERIFY(!d.header.openOrders);
        const IslandModel m = islandModel(IslandInputs::read(*rig.store), notch185);
        // One region of 24 by 24 for the gear. With no store connected, the header offers nothing
        // else to open.
        QCOMPARE(m.hotRegions.size(), std::size_t(1));
        QCOMPARE(m.hotRegions[0].action, HotRegion::Action::openSettings);
        QCOMPARE(m.hotRegions[0].toolTip, u"Settings"_s);
        QCOMPARE(m.hotRegions[0].rect.size(), QSizeF(24, 24));
    }

    void emptyListWithADay()
    {
        const DashboardModel d = *islandModel(dayInputs(daySnapshot()), notch185).dashboard;
        QCOMPARE(d.empty->text, u"No recent order alerts"_s);
    }

    // The time column in the store's zone: a day may have turned there and not in the system's.
    void whenInTheStoresZone()
    {
        // 23:30 in UTC (the system's zone here) is already 00:30 the next day in Berlin.
        IslandInputs in = dayInputs(daySnapshot());
        // The orders are 20 and 40 minutes old, so created at 23:10 and 22:50 UTC. Berlin is one
        // hour ahead in March and puts them at 00:10 on the 11th and 23:50 on the 10th; midnight
        // there falls between them.
        in.now = QDateTime(QDate(2024, 3, 10), QTime(23, 30), Qt::UTC);
        const qint64 now = in.now.toMSecsSinceEpoch();
        in.lastFive = {listedOrder(1, now, 20 * 60'000), listedOrder(2, now, 40 * 60'000)};
        const DashboardModel d = *islandModel(in, notch185).dashboard;
        QCOMPARE(d.rows[0].when.text, u"12:10 AM"_s);  // 00:10 in Berlin, today there
        QCOMPARE(d.rows[1].when.text, u"3/10/24"_s);   // 23:50 in Berlin, yesterday there
        QCOMPARE(d.rows[1].amount.text, u"€25.00"_s);
        QCOMPARE(d.rows[0].title.text, u"Order received"_s);
        // Without a snapshot, the system's zone decides.
        in.snapshot.reset();
        // Falls back to the inputs' zone, UTC, where 22:50 is still the same day as 23:30, so a
        // time appears instead of a date.
        QCOMPARE(islandModel(in, notch185).dashboard->rows[1].when.text, u"10:50 PM"_s);
        // orderWhen() called directly, to show that the date's form follows the locale: 10.03.24
        // in German, 3/10/24 in US English.
        QCOMPARE(orderWhen(in.lastFive[1].created, in.now, QTimeZone("Europe/Berlin"), QLocale(u"de_DE"_s)), u"10.03.24"_s);
    }

    // A button takes a release inside the region it was pressed in; help tags take nothing.
    void buttonsActOnReleaseInside()
    {
        Rig rig(Rig::Kind::preview);
        rig.store->usePreviewSample();
        rig.store->setHovering(true);
        ViewRig v(*rig.store, notch185);
        const QRectF gear = v.view->model().hotRegions.front().rect;
        QVERIFY(v.view->press(gear.center()));
        // A release outside still returns true, since it ends the press that the gear took, but
        // the settings stay closed.
        QVERIFY(v.view->release(gear.bottomRight() + QPointF(5, 5)));
        QCOMPARE(v.settingsOpened, 0);
        QVERIFY(v.view->press(gear.center()));
        QVERIFY(v.view->release(gear.topLeft() + QPointF(1, 1)));
        QCOMPARE(v.settingsOpened, 1);
        // A point in the middle of the dashboard, away from the regions, so the press is not
        // taken.
        QVERIFY(!v.view->press(QPointF(360, 200)));
        QCOMPARE(v.view->toolTipAt(gear.center())->toolTip, u"Settings"_s);
        QVERIFY(!v.view->toolTipAt(QPointF(360, 200)));
        // Nothing takes input during an alert.
        rig.store->testAlert();
        QVERIFY(!v.view->press(gear.center()));
        QVERIFY(!v.view->toolTipAt(gear.center()));
    }
};

// Text measurement needs a GUI application, which this macro sets up when Qt Gui is in use. The
// moc file is included after the class because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(IslandModelTest)
#include "tst_island_model.moc"
