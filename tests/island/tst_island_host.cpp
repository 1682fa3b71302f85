#include "arrival/surface/order_arrival_surface.h"
#include "island/fonts.h"
#include "island/view/island_host.h"
#include "island_fixture.h"
#include "support/image_probe.h"
#include "support/widget_image.h"

#include <QTest>
#include <QToolTip>

using namespace trelbo;
using namespace trelbo::test;

namespace {

// A top-level window holding one host on the sample day; the host's callbacks counted.
struct Hosted {
    Rig rig{Rig::Kind::preview};
    MotionPreference motion{false};
    HitArea hit;
    int settingsOpened = 0;
    double seconds = 0;
    QWidget window;
    IslandHost* host;

    explicit Hosted(NotchGeometry notch = NotchGeometry::pill(), double scale = 1, QSizeF scene = canvasSize)
    {
        rig.store->usePreviewSample();
        IslandHost::Options options;
        options.sceneSize = scene;
        options.scale = scale;
        options.motion = &motion;
        host = new IslandHost(*rig.store, notch, hit, [this] { ++settingsOpened; }, {}, options, &window);
        host->resize(host->sizeHint());
        window.resize(host->sizeHint());
        host->view().driver().setClock([this] { return seconds; });
    }
    // Runs the island's animations to their end.
    void settle()
    {
        for (int i = 0; i < 600 && host->view().driver().running(); ++i) {
            seconds += 1.0 / 60;
            host->view().driver().tick();
        }
    }
    Store& store() { return *rig.store; }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // The widget point of a canvas point.
    QPoint at(QPointF canvas) const { return (host->canvasOrigin() + canvas * host->scale()).toPoint(); }
    QRectF gear() const { return host->view().model().hotRegions.front().rect; }
    OrderArrivalSurface* surface() const { return qobject_cast<OrderArrivalSurface*>(host->arrivalWidget()); }
    void click(QPoint point)
    {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, point);
    }
};

// Counts the events of one type a watched object gets.
struct EventCounter final : QObject {
    EventCounter(QEvent::Type type, int& count) : type(type), count(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }
    QEvent::Type type;
    int& count;
};

} // namespace

// The host widget: the arrival as its child over the canvas, clicks and tool tips reaching the
// island's buttons or the arrival, and the island laid over an opaque window's background.
class IslandHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FontKit::registerFonts(); }

    void arrivalIsAChildOverTheCanvas_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSizeF>("scene");
        QTest::addColumn<QSize>("size");
        QTest::newRow("island window") << 1.0 << canvasSize << QSize(720, 760);
        QTest::newRow("preview window") << 0.78 << canvasSize << QSize(562, 593);
        QTest::newRow("settings preview") << 516.0 / 720 << QSizeF(720, 280) << QSize(516, 201);
    }

    void arrivalIsAChildOverTheCanvas()
    {
        QFETCH(double, scale);
        QFETCH(QSizeF, scene);
        Hosted h(NotchGeometry{185, 32, false}, scale, scene);
        QWidget* surface = h.host->arrivalWidget();
        QCOMPARE(surface->parentWidget(), h.host);
        QCOMPARE(surface->pos(), QPoint(0, 0));
        QTEST(surface->size(), "size");
        QVERIFY(surface->isHidden());
        h.store().testAlert();
        QVERIFY(surface->isVisibleTo(h.host));
        QTEST(surface->size(), "size");
        h.store().finishAlert();
        QVERIFY(surface->isHidden());
        QCOMPARE(h.host->accessibleName(), u"6 orders, €2,068.40"_s);
    }

    // The gear acts on a press and a release inside it, once; a release elsewhere does nothing.
    void gearActsOnReleaseInside()
    {
        Hosted h(NotchGeometry::pill(), 0.78);
        QVERIFY(h.show());
        h.store().setHovering(true);
        const QPoint gear = h.at(h.gear().center());
        h.click(gear);
        QCOMPARE(h.settingsOpened, 1);
        QTest::mousePress(h.window.windowHandle(), Qt::LeftButton, {}, gear);
        QTest::mouseRelease(h.window.windowHandle(), Qt::LeftButton, {}, gear + QPoint(0, 40));
        QCOMPARE(h.settingsOpened, 1);
    }

    // During an alert a click inside the arrival's rectangle ends the alert; a click outside it
    // reaches the host, where no button of the island acts.
    void alertTakesClicksInsideItsRectangle()
    {
        Hosted h;
        QVERIFY(h.show());
        h.store().setHovering(true);
        const QPoint gear = h.at(h.gear().center());
        h.store().testAlert();
        OrderArrivalSurface* surface = h.surface();
        QVERIFY(surface->isVisible());
        const QRectF inside = surface->hitRect();
        QVERIFY(!inside.isEmpty());
        int pressesOnHost = 0;
        EventCounter counter(QEvent::MouseButtonPress, pressesOnHost);
        h.host->installEventFilter(&counter);
        const QPoint outside = h.at(QPointF(20, 700));
        QVERIFY(!inside.contains(h.host->toCanvas(outside)));
        h.click(outside);
        QCOMPARE(pressesOnHost, 1);
        QVERIFY(h.store().activeAlert());
        // The gear's place, given to the host itself: nothing acts during an alert.
        QTest::mouseClick(h.host, Qt::LeftButton, {}, gear);
        QCOMPARE(h.settingsOpened, 0);
        // Where the clickable rectangle is now: it follows the alert's shape as time goes on.
        h.click(h.at(surface->hitRect().center()));
        QVERIFY(!h.store().activeAlert());
        QCOMPARE(pressesOnHost, 2);
        QCOMPARE(h.settingsOpened, 0);
    }

    // The island's window never becomes active; with the window's permission, its tool tips show.
    void toolTipInAnInactiveWindow()
    {
        Hosted h;
        h.window.setAttribute(Qt::WA_AlwaysShowToolTips);
        QVERIFY(h.show());
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!h.window.isActiveWindow());
        h.store().setHovering(true);
        QTest::mouseMove(h.window.windowHandle(), h.at(h.gear().center()));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), plainToolTip(u"Settings"_s));
        QToolTip::hideText();
    }

    // In an opaque window, what the island leaves transparent shows the parent's background.
    void opaqueWindowKeepsItsBackground()
    {
        Hosted h;
        h.window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::red);
        h.window.setPalette(palette);
        QVERIFY(h.show());
        h.store().setHovering(true);
        h.settle();
        const QImage image = widgetImage(h.window, 2, Qt::blue);
        QCOMPARE(pixelAt(image, {360, 320}), QColor(Qt::black));
        QCOMPARE(pixelAt(image, {60, 320}), QColor(Qt::red));
        const QColor shadowed = pixelAt(image, {360, 340});
        QVERIFY(shadowed.alpha() == 255 && shadowed.red() > 60 && shadowed.red() < 255);
    }
};

QTEST_MAIN(IslandHostTest)
#include "tst_island_host.moc"
