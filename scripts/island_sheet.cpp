// Writes pictures of the island into a folder, for a look by eye: each at ratio 2 over a light grey
// ground (to show the shadow and the island's edges), cut below the lowest thing drawn.
//
// Usage: island_sheet <output folder>   (the island_sheet build target runs it into island-sheet/)
//   collapsed-pill.png, collapsed-notch.png        the sample day, resting
//   hovered-0.png, hovered-3.png, hovered-5.png    the dashboard with 0, 3 and 5 orders (pill; 5 on a notch)
//   hovered-error.png                              with the error row and three orders
//   expanded.png                                   the expanded dashboard: statistics, rich rows, link, note
//   reduced-mid-roll.png                           the total changing, 0.1 s into its fade with reduced motion
//   mid-roll.png                                   the same 0.04 s into its roll without
//   hover-in.png                                   a hover-in at 0.05, 0.1, 0.2 and 0.4 s

#include "island/island_view.h"
#include "island/motion_preference.h"
#include "model/money.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"
#include "store/store.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// Plays the island's animations by hand and saves chosen moments as PNG files. An Island joins a
// view to a clock that moves when run() or settle() steps it, so a picture does not depend on how
// fast the machine is. main() changes the state through the store, the amend callbacks replace
// parts of the view's inputs, and picture() crops the result. The stores are shared between
// pictures, so hovering has to be switched off again after use.
constexpr double ratio = 2;
constexpr NotchGeometry notch{185, 32, false};

// `n` must not exceed 5, the length of the sample arrays. Plain orders carry no name or place and
// share one title; rich ones fill these in, leaving the place empty at indexes 1 and 4.
QList<Order> orders(int n, qint64 nowMs, bool rich)
{
    const double amounts[] = {129, 48.5, 1234.56, 19.99, 389};
    const QString titles[] = {u"Linen shirt, sand"_s, u"Ceramic mug ×2"_s, u"Walnut desk with a very long product name"_s,
                              u"Gift card"_s, u"Wool blanket"_s};
    const QString places[] = {u"Berlin"_s, u""_s, u"Lyon"_s, u"Porto"_s, u""_s};
    QList<Order> list;
    for (int i = 0; i < n; ++i) {
        Order o;
        o.id = u"order-%1"_s.arg(i);
        o.name = rich ? u"#10%1"_s.arg(42 - i) : QString();
        // The factor counts tenths of a minute. Indexes 0, 1 and 2 lie 0.5, 2.5 and 4.5 minutes
        // back; index 3 gives 3 × 40000 × 6 s, about 8.3 days, and index 4 about 11.1 days. The
        // cast to qint64 comes first because 3 × 40000 × 60000 is 7.2 billion, too large for a
        // 32-bit int.
        o.created = QDateTime::fromMSecsSinceEpoch(nowMs - qint64(i) * (i < 3 ? 20 : 40000) * 60'000 / 10 - 30'000, Qt::UTC);
        o.amount = amounts[i];
        o.currency = u"EUR"_s;
        o.alertAmount = money(o.amount, u"EUR");
        o.title = rich ? titles[i] : u"Order received"_s;
        o.place = rich ? places[i] : QString();
        // A rich list of five thus holds one cancelled order (index 2) and one test order (index
        // 3).
        o.test = rich && i == 3;
        o.cancelled = rich && i == 2;
        list.append(o);
    }
    return list;
}

// The view refers to `hit`, `motion` and `seconds`, so they are declared before it: they are built
// first and destroyed last. The clock captures `this`, so an Island must stay where it was built
// and not be copied or moved.
struct Island {
    double seconds = 0;
    HitArea hit;
    MotionPreference motion;
    IslandView view;

    Island(Store& store, NotchGeometry shape, std::function<void(IslandInputs&)> amend, bool reduced = false)
        : motion(reduced), view(store, shape, hit, canvasSize, {}, {}, options(std::move(amend)))
    {
    }

    // Runs while `view` is being initialised, so it may use just the members declared above it.
    // Variables that `amend` captures by reference must outlive the Island.
    IslandView::Options options(std::function<void(IslandInputs&)> amend)
    {
        IslandView::Options o;
        o.motion = &motion;
        o.clock = [this] { return seconds; };
        o.amend = std::move(amend);
        return o;
    }

    // `until` is a duration from the driver's present time, not an instant. Time moves in whole
    // frames of 1/60 s, so 0.1 s takes six ticks if a tick brings the driver up to the clock. The
    // small tolerance keeps rounding in the sum from adding a seventh. The loop ends only if ticks
    // advance the driver's time.
    void run(double until)
    {
        const double end = view.driver().time() + until;
        while (view.driver().time() < end - 1e-9) {
            seconds += 1.0 / 60;
            view.driver().tick();
        }
    }
    void settle()
    {
        // Stops as soon as the driver rests, and after 600 ticks (10 s) at the latest, so an
        // animation that keeps running cannot hang the tool.
        for (int i = 0; i < 600 && view.driver().running(); ++i) {
            seconds += 1.0 / 60;
            view.driver().tick();
        }
    }
};

// The island on grey, down to 24 points below what it covers.
QImage picture(IslandView& view)
{
    const QImage island = view.image(ratio);
    // Bounds ending at 100 points give a picture 124 points or 248 pixels high; the height is
    // capped at 760 points.
    const double bottom = std::min(760.0, view.idleBounds().bottom() + 24);
    QImage out(QSize(int(720 * ratio), int(bottom * ratio)), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(QColor(0xD8, 0xD8, 0xD8));
    QPainter painter(&out);
    painter.drawImage(QPointF(0, 0), island);
    return out;
}

void save(const QImage& image, const QString& folder, const QString& name)
{
    image.save(QDir(folder).filePath(name));
    QTextStream(stdout) << QDir(folder).filePath(name) << '\n';
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: island_sheet <output folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    FontKit::registerFonts();
    // The settings live in a temporary folder that is removed at exit, so the user's own are
    // neither read nor changed. It is declared before `defaults` and therefore outlives it.
    QTemporaryDir dir;
    UserDefaults defaults(dir.path(), u"dev.sheet"_s);
    Preferences preferences(defaults, ReleaseFeatures::v1());
    Store store(&preferences, true);
    store.usePreviewSample();
    ReleaseFeatures expanded = ReleaseFeatures::v1();
    // The feature is set on a copy and passed in through its own Preferences and Store, which
    // leaves the first store on the v1 set. Both Preferences share the same defaults.
    expanded.expandedDashboard = true;
    Preferences expandedPreferences(defaults, expanded);
    Store expandedStore(&expandedPreferences, true);
    expandedStore.usePreviewSample();
    const qint64 now = wallClockMs();

    {
        // No time is run here: the islands are drawn as constructed.
        Island pill(store, NotchGeometry::pill(), {});
        save(picture(pill.view), folder, u"collapsed-pill.png"_s);
        Island notched(store, notch, {});
        save(picture(notched.view), folder, u"collapsed-notch.png"_s);
    }

    const auto hovered = [&](Store& s, NotchGeometry shape, std::function<void(IslandInputs&)> amend, const QString& name) {
        Island island(s, shape, std::move(amend));
        // Hovering starts after the view exists, so the view goes through the change, and settle()
        // plays it to its end. It is reset below because the next island built on this store would
        // otherwise start out hovered.
        s.setHovering(true);
        island.settle();
        save(picture(island.view), folder, name);
        s.setHovering(false);
    };
    hovered(store, NotchGeometry::pill(), {}, u"hovered-0.png"_s);
    hovered(store, NotchGeometry::pill(), [&](IslandInputs& in) { in.lastFive = orders(3, now, false); }, u"hovered-3.png"_s);
    hovered(store, notch, [&](IslandInputs& in) { in.lastFive = orders(5, now, false); }, u"hovered-5.png"_s);
    hovered(store, NotchGeometry::pill(), [&](IslandInputs& in) {
        in.lastFive = orders(3, now, false);
        in.error = u"The store's figures could not be loaded. Check your connection and try again in a minute."_s;
    }, u"hovered-error.png"_s);
    hovered(expandedStore, NotchGeometry::pill(), [&](IslandInputs& in) {
        in.lastFive = orders(5, now, true);
        // This relies on the sample having supplied a snapshot.
        DayStats& stats = in.snapshot->stats;
        stats.salesToday = 2068.4;
        stats.salesYesterday = 1720;
        stats.ordersToday = 6;
        stats.ordersYesterday = 8;
        stats.itemsToday = 11;
        stats.itemsYesterday = 9;
        // The hourly lists are running totals, not amounts per hour, so their last entries must
        // equal the day figures above: 2068.4 and 1720 for sales, 6 and 8 for orders. Today's
        // lists stop after 16 hours and yesterday's have 24. Sales are up by about 20% while
        // orders are down by 25%, so both directions appear.
        stats.salesHourlyToday = {0, 0, 0, 0, 0, 0, 0, 129, 129, 177, 177, 400, 880, 1100, 1290, 2068.4};
        stats.salesHourlyYesterday = {0, 0, 0, 0, 0, 0, 40, 90, 300, 300, 420, 700, 900, 950, 1000, 1200, 1300,
                                      1450, 1500, 1600, 1650, 1700, 1720, 1720};
        stats.ordersHourlyToday = {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 5, 6};
        stats.ordersHourlyYesterday = {0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 8, 8};
    }, u"expanded.png"_s);

    // The total changing from €2,068 to €2,517 while collapsed, in the middle of its change.
    for (const bool reduced : {true, false}) {
        double total = 2068.4;
        // The callback reads `total` by reference. The island is built with 2068.4, and refresh()
        // then picks up 2517 as a change to animate; setting the new value before construction
        // would leave nothing to roll.
        Island island(store, NotchGeometry::pill(), [&](IslandInputs& in) { in.totalShort = shortMoney(total, u"EUR"); }, reduced);
        total = 2517;
        island.view.refresh();
        island.run(reduced ? 0.1 : 0.04);
        save(picture(island.view), folder, reduced ? u"reduced-mid-roll.png"_s : u"mid-roll.png"_s);
    }

    // A hover-in, four instants side by side in one column.
    {
        Island island(store, NotchGeometry::pill(), [&](IslandInputs& in) { in.lastFive = orders(3, now, false); });
        const double at[] = {0.05, 0.1, 0.2, 0.4};
        const double band = 460;
        QImage out(QSize(int(720 * ratio), int(band * ratio * 4)), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        out.fill(QColor(0xD8, 0xD8, 0xD8));
        QPainter painter(&out);
        store.setHovering(true);
        double done = 0;
        for (int i = 0; i < 4; ++i) {
            // run() takes a duration, so the time already played is subtracted: the steps are
            // 0.05, 0.05, 0.1 and 0.2 s.
            island.run(at[i] - done);
            done = at[i];
            // The target position is in points but the source rectangle is in image pixels, hence
            // the ratio: the top 1440 × 920 pixels fill a band of 460 points.
            painter.drawImage(QPointF(0, band * i), island.view.image(ratio), QRectF(0, 0, 720 * ratio, band * ratio));
        }
        // Ended before saving, so the drawing is complete when the image is written.
        painter.end();
        save(out, folder, u"hover-in.png"_s);
        store.setHovering(false);
    }
    return 0;
}
