#include "arrival/surface/order_arrival_surface.h"
#include "island/animation_driver.h"
#include "island/island_host.h"
#include "island/island_panel.h"
#include "island/motion_preference.h"
#include "platform/desktop/screen_source.h"
#include "platform/desktop/x11_window.h"
#include "store/store_rig.h"
#include "support/paint_warnings.h"
#include "support/x11_probe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;
using test::X11Probe;

namespace {

// A widget that records the presses it receives, in global logical pixels.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->globalPosition().toPoint()); }
};

// Presses that reach a widget, whether or not it takes them.
class PressLog : public QObject {
public:
    QList<QPoint> presses;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            presses.append(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return false;
    }
};

// A clickable rectangle in canvas points, and what its input part must become in device pixels of
// the placement's window on the screen's first display: at ratio 1 the pill at (600, 8) and scale
// 1; at ratio 2 the 960 × 540 logical screen scales the canvas by 524/760 at x 232.
const QRectF someHit(270, 0, 180, 36);

QString rectText(const QRect& r)
{
    return u"(%1 %2 %3 %4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect expectedDeviceRect(double ratio)
{
    if (ratio == 1)
        return {268, -2, 184, 40};
    if (ratio == 2)
        return {369, -3, 255, 56};
    return {};
}

// A window's shapes on the screen, in device pixels.
QList<QRect> shapeOnScreen(const X11Probe& server, WId window, xcb_shape_kind_t kind)
{
    QList<QRect> shape = server.shape(window, kind);
    for (QRect& rect : shape)
        rect.translate(server.rectOnScreen(window).topLeft());
    return shape;
}

// The sample day's island in a panel on the first display, wired as the shell wires it: every
// write of the clickable rectangle sets the input part. Below it a plain window.
struct Stage {
    storetest::Rig rig{storetest::Rig::Kind::preview};
    MotionPreference motion{true};
    HitArea hit;
    Recorder below;
    IslandPanel panel;
    PressLog islandPresses;

    Stage()
    {
        rig.store->usePreviewSample();
        below.setGeometry(QGuiApplication::primaryScreen()->geometry());
        panel.host(*rig.store, hit, {}, [this] { panel.setInputRect(hit.rect); }, &motion);
        panel.host()->installEventFilter(&islandPresses);
        panel.place(IslandPlacement(IslandDisplay::connected(QtScreenSource()).first()));
    }

    bool show() { return test::showOver(panel, below); }

    // A new native window, as Qt makes when it re-creates one.
    bool recreate() { return test::recreate(panel); }

    double ratio() const { return panel.devicePixelRatioF(); }
    QPoint device(QPoint global) const { return test::devicePoint(panel, global); }
    // A rectangle of global logical pixels in device pixels, as the X server has the window.
    QRect device(const QRect& global) const
    {
        return QRect(device(global.topLeft()), (QSizeF(global.size()) * ratio()).toSize());
    }
    // The middle of the island's clickable rectangle, and a point in the panel beside it.
    QPoint onIsland() const { return panel.placement().window().topLeft() + panel.inputRect().center().toPoint(); }
    QPoint besideIsland() const { return panel.placement().window().topLeft() + QPoint(20, 20); }
    // The placement's window in device pixels, and a rectangle of it on the screen in device pixels.
    QRect placed() const { return device(panel.placement().window()); }
    QRect onScreen(const QRect& inPlaced) const { return inPlaced.translated(placed().topLeft()); }
    WId window() const { return panel.winId(); }

    // Starts a compositing manager and waits until the panel has seen it take over.
    bool composite(QProcess& compositor)
    {
        compositor.start(u"xcompmgr"_s, QStringList());
        return compositor.waitForStarted() && QTest::qWaitFor([this] { return panel.x11().compositing(); }, 5000);
    }
};

} // namespace

class IslandPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase()
    {
        QVERIFY(IslandPanel::supported());
        QVERIFY(X11Probe().connected());
        const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), scale.isEmpty() ? 1.0 : scale.toDouble());
    }

    void theInputPartIsTheIslandsRectangle()
    {
        X11Probe server;
        Stage stage;
        const QList<QRect> expected{stage.onScreen(expectedDeviceRect(stage.ratio()))};
        QVERIFY(!expected.first().isEmpty());
        stage.panel.setInputRect(someHit);
        const auto input = [&] { return shapeOnScreen(server, stage.window(), XCB_SHAPE_SK_INPUT); };

        // There from the window's creation, before its first map.
        const WId created = stage.window();
        QCOMPARE(input(), expected);
        QVERIFY(stage.show());
        QCOMPARE(input(), expected);

        // Nothing clickable: every click passes.
        stage.panel.setInputRect(QRectF());
        QCOMPARE(input(), QList<QRect>());
        stage.panel.setInputRect(someHit);

        QVERIFY(stage.recreate());
        QVERIFY(stage.window() != created);
        QCOMPARE(input(), expected);

        // A new placement moves the window, and the part with the island.
        IslandPlacement moved = stage.panel.placement();
        moved.frame.translate(0, 10);
        stage.panel.place(moved);
        QCOMPARE(input(), QList<QRect>{expected.first().translated(0, int(10 * stage.ratio()))});
    }

    // The window is no larger than what the island draws and takes: the pill at rest, the
    // dashboard with its shadow while hovered, the alert's frame while it plays. It grows before
    // the island draws beyond it, only grows while the island moves, and shrinks once the island
    // has come to rest; the island stays where the placement puts it. Read from the X server.
    void theWindowIsWhatTheIslandDrawsAndTakes()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        IslandHost& host = *stage.panel.host();
        IslandView& view = host.view();
        const QRect placed = stage.placed();
        const auto shown = [&] { return server.rectOnScreen(stage.window()); };
        // The island's drawing and input part, in device pixels on the screen.
        const auto drawn = [&] { return stage.device(QRect(host.mapToGlobal(host.drawnRect().topLeft()), host.drawnRect().size())); };
        const auto input = [&] { return shapeOnScreen(server, stage.window(), XCB_SHAPE_SK_INPUT).value(0); };
        const auto hostInPlace = [&] { return host.mapToGlobal(QPoint(0, 0)) == stage.panel.placement().window().topLeft(); };
        // All of it, and no more than the logical pixel that rounding adds around it.
        const int pixel = int(std::ceil(stage.ratio()));
        const auto whatItDrawsAndTakes = [&] {
            const QRect needed = (drawn() | input()).intersected(placed);
            return shown().contains(needed) && needed.marginsAdded({pixel, pixel, pixel, pixel}).contains(shown())
                && hostInPlace();
        };
        // At rest: the pill with its input part (within the placement's top).
        QTRY_VERIFY(!stage.panel.canvasHit().isEmpty());
        QTRY_VERIFY(whatItDrawsAndTakes());
        const QRect rest = shown();
        QVERIFY(input().contains(drawn()));
        QVERIFY(rest.width() < placed.width() / 2);

        // Hovered: the dashboard's end is in the window before its first frame.
        QSignalSpy stopped(&view.driver(), &AnimationDriver::stopped);
        stage.rig.store->setHovering(true);
        QVERIFY(view.driver().running());
        QVERIFY(shown().contains(drawn()));
        const QRect growing = shown();
        QVERIFY(stopped.wait(5000));
        QTRY_VERIFY(whatItDrawsAndTakes());
        // With the shadow beside and below the dashboard, which is narrower than the canvas.
        QVERIFY(shown().width() < placed.width());
        QVERIFY(shown().height() > input().height());
        QCOMPARE(shown(), growing);

        // Leaving: the window stays while the island shrinks, then is the pill again.
        stage.rig.store->setHovering(false);
        QVERIFY(view.driver().running());
        QCOMPARE(shown(), growing);
        QVERIFY(stopped.wait(5000));
        QTRY_COMPARE(shown(), rest);
        QVERIFY(hostInPlace());

        // An alert: its frames in the window, which grows with them and never shrinks meanwhile.
        stage.rig.store->testAlert();
        QVERIFY(shown().contains(drawn()));
        QVERIFY(hostInPlace());
        QRect before = shown();
        auto* surface = qobject_cast<OrderArrivalSurface*>(host.arrivalWidget());
        QVERIFY(surface != nullptr);
        for (int frame = 0; frame < 30; ++frame) {
            surface->tick();
            QVERIFY(shown().contains(drawn()));
            QVERIFY(shown().contains(before));
            before = shown();
        }
        stage.rig.store->finishAlert();
        QTRY_COMPARE(shown(), rest);
        QVERIFY(hostInPlace());

        // An alert that begins while the dashboard is open: the window lets the dashboard go and
        // holds what the alert draws (clicks beside it reach the windows below wherever the
        // compositor lets the whole window take the pointer).
        stage.rig.store->setHovering(true);
        QVERIFY(stopped.wait(5000));
        QTRY_VERIFY(whatItDrawsAndTakes());
        const QRect dashboard = shown();
        stage.rig.store->testAlert();
        for (int frame = 0; frame < 30; ++frame) {
            surface->tick();
            QVERIFY(shown().contains(drawn()));
        }
        QVERIFY2(!shown().contains(dashboard), qPrintable(rectText(shown()) + rectText(dashboard)));
        stage.rig.store->finishAlert();
        stage.rig.store->setHovering(false);
        QTRY_COMPARE(shown(), rest);
    }

    // A window of no window manager, with what a window manager would read of a panel.
    void anUnmanagedPanel()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        QVERIFY(server.overrideRedirect(stage.window()));
        const QList<quint32> hints = server.property(stage.window(), "WM_HINTS", XCB_ATOM_WM_HINTS);
        QVERIFY(hints.size() >= 2);
        QVERIFY(hints[0] & 1);   // the input field is set...
        QCOMPARE(hints[1], 0u);  // ...to false: the panel never takes the keyboard
        const QList<quint32> states = server.property(stage.window(), "_NET_WM_STATE", XCB_ATOM_ATOM);
        for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                  "_NET_WM_STATE_SKIP_PAGER"})
            QVERIFY2(states.contains(server.atom(state)), state);
        QVERIFY(stage.panel.testAttribute(Qt::WA_AlwaysShowToolTips));
        QVERIFY(!stage.panel.isActiveWindow());
        // Transient for nothing: window managers keep a transient window with its owner (on one
        // workspace, under the window the user activates).
        QCOMPARE(server.property(stage.window(), "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW), QList<quint32>());
        // A dock: above the others and out of the switcher everywhere, never hidden with an
        // inactive application's utility windows; ahead of it the types that KWin and mutter keep
        // above full-screen windows; and offered no keyboard focus at all.
        QCOMPARE(server.property(stage.window(), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
                 (QList<quint32>{server.atom("_KDE_NET_WM_WINDOW_TYPE_CRITICAL_NOTIFICATION"),
                                 server.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                                 server.atom("_NET_WM_WINDOW_TYPE_DOCK")}));
        const QList<quint32> protocols = server.property(stage.window(), "WM_PROTOCOLS", XCB_ATOM_ATOM);
        QVERIFY(protocols.contains(server.atom("WM_DELETE_WINDOW")));
        QVERIFY(!protocols.contains(server.atom("WM_TAKE_FOCUS")));

        // A window manager that marks it as asking for attention is asked to take the mark back.
        server.watchRequests();
        QList<quint32> marked = states;
        marked.append(server.atom("_NET_WM_STATE_DEMANDS_ATTENTION"));
        server.setProperty(stage.window(), "_NET_WM_STATE", XCB_ATOM_ATOM, marked);
        std::optional<xcb_client_message_event_t> request;
        QVERIFY(QTest::qWaitFor([&] { return (request = server.request(stage.window(), "_NET_WM_STATE")).has_value(); }));
        QCOMPARE(request->data.data32[0], 0u); // remove
        QCOMPARE(request->data.data32[1], server.atom("_NET_WM_STATE_DEMANDS_ATTENTION"));
    }

    // Under a compositing manager, as on a usual desktop: clicks beside the island reach the window
    // below, clicks on it the island, also after the native window is made anew.
    void clicksPassAroundTheIsland()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        QProcess compositor;
        QVERIFY(stage.composite(compositor));
        // The island reported its rectangle on its first drawing.
        QTRY_VERIFY(!stage.panel.canvasHit().isEmpty());
        QCOMPARE(stage.panel.canvasHit(), stage.hit.rect);

        const auto clickAround = [&] {
            stage.below.presses.clear();
            stage.islandPresses.presses.clear();
            server.click(stage.device(stage.besideIsland()));
            QTRY_COMPARE(stage.below.presses, QList<QPoint>{stage.besideIsland()});
            server.click(stage.device(stage.onIsland()));
            QTRY_COMPARE(stage.islandPresses.presses, QList<QPoint>{stage.onIsland()});
            QCOMPARE(stage.below.presses.size(), 1);
        };
        clickAround();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(stage.recreate());
        clickAround();

        compositor.kill();
        compositor.waitForFinished();
    }

    // With a compositing manager the hovered island's shadow is in the window's own pixels, beyond
    // the clickable rectangle; once it stops, the window is cut to that rectangle (square, no
    // shadow) instead of showing black.
    void theShadowNeedsACompositor()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        QProcess compositor;
        QVERIFY(stage.composite(compositor));
        QVERIFY(!server.boundingShaped(stage.window()));

        IslandView& view = stage.panel.host()->view();
        stage.rig.store->setHovering(true);
        QTRY_VERIFY(view.presentedShadowOpacity() > 0 && !view.driver().running());
        // The hovered body's rectangle is the input part now.
        QTRY_COMPARE(stage.panel.canvasHit().height(), view.presentedSize().height());
        QApplication::processEvents();

        const QImage image = stage.panel.screen()->grabWindow(stage.window()).toImage();
        QVERIFY(image.hasAlphaChannel());
        IslandHost& host = *stage.panel.host();
        const double s = stage.panel.placement().scale;
        const auto devicePoint = [&](QPointF canvas) {
            return (host.mapTo(&stage.panel, QPointF(host.canvasOrigin() + canvas * s)) * stage.ratio()).toPoint();
        };
        const auto alphaAt = [&](QPointF canvas) { return qAlpha(image.pixel(devicePoint(canvas))); };
        const QRectF hit = stage.panel.canvasHit();
        const QPointF belowBody(hit.center().x(), hit.bottom() + 2 + 16);
        QVERIFY2(alphaAt(belowBody) > 0 && alphaAt(belowBody) < 255, qPrintable(QString::number(alphaAt(belowBody))));
        QCOMPARE(alphaAt(hit.center()), 255);
        // The window ends beyond the shadow.
        QVERIFY(!image.rect().contains(devicePoint(QPointF(hit.center().x(), hit.bottom() + IslandView::shadowBelow + 40))));

        compositor.kill();
        QVERIFY(compositor.waitForFinished());
        QTRY_VERIFY(!stage.panel.x11().compositing());
        QVERIFY(server.boundingShaped(stage.window()));
        QCOMPARE(server.shape(stage.window(), XCB_SHAPE_SK_BOUNDING), QList<QRect>{stage.panel.deviceInputRect()});
    }
};

QTEST_MAIN(IslandPanelTest)
#include "tst_island_panel.moc"
