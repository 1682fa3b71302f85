#include "arrival/surface/order_arrival_view.h"
#include "store/store_rig.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QTest>

using namespace trelbo;
using namespace trelbo::storetest;
using namespace Qt::StringLiterals;

// The store's alerts played through the view as the island hands them over: on every change of the
// store, its alert and figures.
class ArrivalStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase() { FontKit::registerFonts(); }

    void storeAlertsPlayAndEnd()
    {
        Rig rig(Rig::Kind::withoutAccount);
        double media = 1000;
        QWidget host;
        host.resize(720, 760);
        host.show();
        OrderArrivalView view(&host, rig.store->thumbs(), [&] { return media; }, std::nullopt);
        OrderArrivalSurface& surface = *view.surface();
        QList<QRectF> reported;
        const auto inputs = [&] {
            ArrivalInputs in;
            in.session = rig.store->activeAlert();
            in.count = rig.store->countText();
            in.total = rig.store->totalValue();
            in.currency = rig.store->currencyCode();
            in.icon = rig.store->orderIcon();
            in.standing = rig.store->standing();
            in.idlePose = IslandPose(352, 36, 10);
            in.onGeometry = [&](const QRectF& r) { reported.append(r); };
            in.onOpen = [&] { rig.store->finishAlert(); };
            return in;
        };
        connect(rig.store.get(), &Store::changed, &view, [&] { view.update(inputs()); });
        const auto advance = [&](std::chrono::milliseconds by) {
            media += double(by.count()) / 1000;
            rig.scheduler.advance(by);
        };

        // A test alert plays until the store's timer ends it at its style's duration.
        const QString id = rig.store->testAlert();
        QVERIFY(surface.isVisible());
        QVERIFY(surface.isAnimating());
        QCOMPARE(surface.session()->id(), id);
        const OrderStyle style = surface.session()->style;
        const auto length = std::chrono::milliseconds(qint64(std::ceil(duration(style) * 1000)));
        advance(length - 100ms);
        surface.tick();
        QVERIFY(surface.isVisible());
        reported.clear();
        advance(100ms);
        QVERIFY(!rig.store->activeAlert());
        QVERIFY(surface.isHidden());
        QVERIFY(!surface.isAnimating());
        // The last frame of the alert, then the idle island's rectangle, once.
        const QRectF idle(184, 0, 352, 36);
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), idle);
        QCOMPARE(reported.count(idle), 1);

        // A press ends the next one early.
        advance(1s);
        rig.store->testAlert();
        QVERIFY(surface.isVisible());
        advance(500ms);
        surface.tick();
        QVERIFY(surface.performPress());
        QVERIFY(!rig.store->activeAlert());
        QVERIFY(surface.isHidden());
        QVERIFY(!surface.isAnimating());
    }
};

QTEST_MAIN(ArrivalStore)
#include "tst_arrival_store.moc"
