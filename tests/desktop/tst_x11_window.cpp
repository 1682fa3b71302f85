#include "platform/desktop/x11_window.h"

#include "support/x11_probe.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

using namespace trelbo;
using trelbo::test::X11Probe;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// The panel's input rectangle in its logical pixels, and what it must become in device pixels:
// rounded outward.
const QRectF inputRect(100.75, 10.5, 49.5, 20.25);

QRect expectedDeviceRect(double ratio)
{
    if (ratio == 1)
        return {100, 10, 51, 21};
    if (ratio == 2)
        return {201, 21, 100, 41};
    return {};
}

// A widget that records the presses it receives, in global logical pixels.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->globalPosition().toPoint()); }
};

// A plain window, and over it a frameless, translucent, always-on-top window standing in for
// the island's panel, with its X11 side.
struct Stage {
    Recorder below;
    Recorder panel{nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                | Qt::WindowDoesNotAcceptFocus};
    X11Window* x11 = nullptr;

    Stage()
    {
        below.setGeometry(0, 0, 900, 500);
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.setGeometry(200, 100, 400, 300);
        x11 = new X11Window(&panel);
        x11->setInputRect(inputRect);
    }

    bool show() { return test::showOver(panel, below); }

    // A new native window for the panel, as Qt makes when it re-creates one.
    bool recreate() { return test::recreate(panel); }

    double ratio() const { return panel.devicePixelRatioF(); }
    QPoint device(QPoint global) const { return test::devicePoint(panel, global); }
};

// An override-redirect window standing in for the island's, kept right above the managed windows.
// It records the presses on its input rectangle.
struct KeptAbove {
    Recorder panel{nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                | Qt::WindowDoesNotAcceptFocus};
    X11Window* x11 = nullptr;

    explicit KeptAbove(QRect rect = QRect(200, 100, 400, 300))
    {
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.setGeometry(rect);
        x11 = new X11Window(&panel);
        x11->setInputRect(inputRect);
        x11->keepAboveManagedWindows();
    }
    xcb_window_t id() { return xcb_window_t(panel.winId()); }
    QPoint device(QPoint global) const { return test::devicePoint(panel, global); }
};

// Where windows stand in the stacking order, bottom to top, as the X server has it now.
struct Stacking {
    QList<xcb_window_t> order;
    explicit Stacking(const X11Probe& x) : order((X11Probe::syncQt(), x.stacking())) {}
    bool over(xcb_window_t window, xcb_window_t under) const { return order.indexOf(window) > order.indexOf(under); }
    bool rightAbove(xcb_window_t window, xcb_window_t below) const
    {
        return order.indexOf(window) == order.indexOf(below) + 1;
    }
};

// Everything the X server sent this program before now has been handled, and what that set going
// (the stacking watch's own requests and what answers them) too, a few rounds deep.
void settle(int rounds = 5)
{
    for (int round = 0; round < rounds; ++round) {
        X11Probe::syncQt();
        QCoreApplication::processEvents();
    }
}

// A stand-in for KWin: a window manager named "KWin" that owns the compositing manager's
// selection, and on the session bus (a connection of its own) a compositor object that answers
// whether it composites, each answer held until the test gives it.
class FakeKWin final : public QDBusVirtualObject {
public:
    enum class Presence { absent, noObject, present };

    explicit FakeKWin(Presence presence) : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"kwin"_s))
    {
        if (presence != Presence::absent)
            bus.registerService(u"org.kde.KWin"_s);
        if (presence == Presence::present)
            bus.registerVirtualObject(u"/Compositor"_s, this);
        checkWindow = probe.makeWindow(QRect(0, 0, 1, 1), 0, "kwin", false);
        probe.setText(checkWindow, "_NET_WM_NAME", "UTF8_STRING", "KWin");
        probe.setProperty(probe.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {checkWindow});
    }
    ~FakeKWin() override
    {
        probe.ownSelection("_NET_WM_CM_S0", XCB_WINDOW_NONE);
        probe.deleteProperty(probe.root(), "_NET_SUPPORTING_WM_CHECK");
        probe.destroy(checkWindow);
        bus.unregisterObject(u"/Compositor"_s);
        bus.unregisterService(u"org.kde.KWin"_s);
        QDBusConnection::disconnectFromBus(u"kwin"_s);
    }

    // Takes the compositing manager's selection, or lets it go.
    void composite(bool on) { probe.ownSelection("_NET_WM_CM_S0", on ? checkWindow : XCB_WINDOW_NONE); }

    // Answers the question asked `index`-th, with an error when `active` is none.
    void answer(int index, std::optional<bool> active)
    {
        const QDBusMessage& question = questions.at(index);
        bus.send(active ? question.createReply(QVariant::fromValue(QDBusVariant(*active)))
                        : question.createErrorReply(QDBusError::AccessDenied, u"denied"_s));
    }

    void toggled(bool active)
    {
        bus.send(QDBusMessage::createSignal(u"/Compositor"_s, u"org.kde.kwin.Compositing"_s, u"compositingToggled"_s)
                 << active);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.interface() != u"org.freedesktop.DBus.Properties" || message.member() != u"Get")
            return false;
        questions.append(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    X11Probe probe;
    QDBusConnection bus;
    xcb_window_t checkWindow = XCB_WINDOW_NONE;
    QList<QDBusMessage> questions;
};

} // namespace

Q_DECLARE_METATYPE(FakeKWin::Presence)

class X11WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An override-redirect window that keeps above the managed windows: a managed window mapped or
    // raised over it is passed again, right above it; an unmanaged window (a screen locker's)
    // mapped over it stays over it, also once a managed window comes between them.
    void keptRightAboveTheManagedWindows()
    {
        X11Probe x;
        QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                   | Qt::WindowDoesNotAcceptFocus);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.setGeometry(200, 100, 400, 300);
        auto* x11 = new X11Window(&panel);
        x11->keepAboveManagedWindows();
        const xcb_window_t managed = x.makeWindow(QRect(0, 0, 900, 500), 0x2f7fd0, "managed");
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const auto own = xcb_window_t(panel.winId());
        const auto rightAbove = [&](xcb_window_t window, xcb_window_t below) {
            const QList<xcb_window_t> stack = x.stacking();
            return stack.indexOf(window) == stack.indexOf(below) + 1;
        };
        const auto over = [&](xcb_window_t window, xcb_window_t under) {
            const QList<xcb_window_t> stack = x.stacking();
            return stack.indexOf(window) > stack.indexOf(under);
        };
        QVERIFY(over(own, managed));

        // Raised over it, and a new one mapped over it.
        x.stack(managed, own, true);
        QTRY_VERIFY(rightAbove(own, managed));
        const xcb_window_t later = x.makeWindow(QRect(100, 100, 300, 300), 0x2f7fd0, "later");
        QTRY_VERIFY(rightAbove(own, later));

        // A locker's window: over it, and a managed window raised between the two.
        x.cover(QRect(0, 0, 900, 500));
        const xcb_window_t locker = x.stacking().last();
        QVERIFY(over(locker, own));
        x.stack(managed, locker, false);
        QTRY_VERIFY(rightAbove(own, managed));
        QVERIFY(over(locker, own));
        // The island shown again while the locker is up, as after a change of screens.
        panel.hide();
        panel.show();
        QTRY_VERIFY(rightAbove(own, managed));
        QVERIFY(over(locker, own));
        x.uncover();
        x.destroy(later);
        x.destroy(managed);
    }

    // Its place in the stacking order is settled before it maps: right above the managed windows
    // and under a screen locker's window that was there first, from its first frame on, whether
    // it maps for the first time, again, or as a native window made anew. Read right after the
    // map, before this program has handled any event.
    void settledBeforeItMaps_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("first map") << u"first"_s;
        QTest::newRow("shown again") << u"again"_s;
        QTest::newRow("made anew") << u"anew"_s;
    }
    void settledBeforeItMaps()
    {
        QFETCH(QString, how);
        X11Probe x;
        const xcb_window_t managed = x.makeWindow(QRect(0, 0, 900, 500), 0x2f7fd0, "managed");
        KeptAbove island;
        if (how != u"first") {
            island.panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&island.panel));
            settle();
            island.panel.hide();
            settle();
        }
        const xcb_window_t locker = x.makeUnmanaged(x.rectOnScreen(x.root()));
        if (how == u"anew")
            island.panel.windowHandle()->destroy();
        island.panel.show();
        const Stacking mapped(x);
        QVERIFY(x.viewable(island.id()));
        QVERIFY2(mapped.over(locker, island.id()), "shown over the locker");
        QVERIFY(mapped.rightAbove(island.id(), managed));
        // And it stays so.
        settle();
        const Stacking later(x);
        QVERIFY(later.over(locker, island.id()));
        QVERIFY(later.rightAbove(island.id(), managed));
        x.destroy(locker);
        x.destroy(managed);
    }

    // Two windows that keep the same rule (another program's overlay, a second island) leave each
    // other where they stand: after one raise of a managed window over both, each passes it again
    // once, and neither answers the other's restack.
    void twoWindowsKeepingTheRule()
    {
        X11Probe x;
        const xcb_window_t managed = x.makeWindow(QRect(0, 0, 900, 500), 0x2f7fd0, "managed");
        KeptAbove first(QRect(200, 100, 400, 300));
        KeptAbove second(QRect(700, 100, 400, 300));
        first.panel.show();
        second.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first.panel));
        QVERIFY(QTest::qWaitForWindowExposed(&second.panel));
        settle();
        x.watchRequests();
        x.stack(managed, x.stacking().last(), true);
        QTRY_VERIFY(Stacking(x).over(first.id(), managed) && Stacking(x).over(second.id(), managed));
        settle(20);
        const int restacks = x.configures(first.id()) + x.configures(second.id());
        QVERIFY2(restacks <= 2, qPrintable(u"%1 restacks"_s.arg(restacks)));
        x.destroy(managed);
    }

    // Minimised windows, which mutter keeps viewable with WM_STATE IconicState, and InputOnly
    // windows (mutter's full-screen guard window over the minimised ones) are neither what it
    // keeps above nor what it yields to: with no other window shown, or none mapped, it stands over
    // both and takes the clicks on its part. A locker mapped after it still stays over it, also
    // once a window is shown again right under the locker.
    void passesOverMinimisedAndInputOnlyWindows_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("every window minimised") << true;
        QTest::newRow("an empty workspace") << false;
    }
    void passesOverMinimisedAndInputOnlyWindows()
    {
        QFETCH(bool, minimised);
        X11Probe x;
        const QRect screen = x.rectOnScreen(x.root());
        const xcb_window_t managed = x.makeWindow(QRect(0, 0, 900, 500), 0x2f7fd0, "managed", minimised);
        if (minimised)
            x.setIconic(managed, true);
        const xcb_window_t guard = x.makeInputOnly(screen);
        KeptAbove island;
        island.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&island.panel));
        settle();
        const xcb_window_t own = island.id();
        QVERIFY2(Stacking(x).over(own, guard), "under the guard window");
        const QPoint inside = island.panel.geometry().topLeft() + QPoint(125, 20);
        x.click(island.device(inside));
        QTRY_COMPARE(island.panel.presses, QList<QPoint>{inside});

        // The window shown again right under the locker, as a window manager raises it (placed
        // before it maps: a window mapped anew comes on top).
        const xcb_window_t locker = x.makeUnmanaged(screen);
        settle();
        QVERIFY(Stacking(x).over(locker, own));
        x.setIconic(managed, false);
        x.stack(managed, locker, false);
        if (!minimised)
            x.map(managed);
        QTRY_VERIFY(Stacking(x).rightAbove(own, managed));
        settle();
        QVERIFY(Stacking(x).over(locker, own));
        x.destroy(locker);
        x.destroy(guard);
        x.destroy(managed);
    }

    void initTestCase()
    {
        QVERIFY(X11Window::available());
        QVERIFY(X11Probe().connected());
        const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
        QCOMPARE(Stage().ratio(), scale.isEmpty() ? 1.0 : scale.toDouble());
    }

    void inputShape()
    {
        X11Probe server;
        Stage stage;
        const QList<QRect> expected{expectedDeviceRect(stage.ratio())};
        QVERIFY(!expected.first().isEmpty());
        QCOMPARE(stage.x11->deviceInputRect(), expected.first());

        // There from the window's creation, before its first map, so no click is ever taken early.
        const WId created = stage.panel.winId();
        QCOMPARE(server.shape(created, XCB_SHAPE_SK_INPUT), expected);
        QVERIFY(stage.show());
        QCOMPARE(server.shape(stage.panel.winId(), XCB_SHAPE_SK_INPUT), expected);

        stage.x11->setInputRect(QRectF());
        QCOMPARE(server.shape(stage.panel.winId(), XCB_SHAPE_SK_INPUT), QList<QRect>());
        stage.x11->setInputRect(inputRect);

        QVERIFY(stage.recreate());
        QVERIFY(stage.panel.winId() != created);
        QCOMPARE(server.shape(stage.panel.winId(), XCB_SHAPE_SK_INPUT), expected);
    }

    void windowManagerStates()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        const QList<quint32> wanted{server.atom("_NET_WM_STATE_ABOVE"), server.atom("_NET_WM_STATE_STICKY"),
                                    server.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                    server.atom("_NET_WM_STATE_SKIP_PAGER")};
        const auto check = [&] {
            const WId window = stage.panel.winId();
            QVERIFY(!server.overrideRedirect(window));
            const QList<quint32> hints = server.property(window, "WM_HINTS", XCB_ATOM_WM_HINTS);
            QVERIFY(hints.size() >= 2);
            QVERIFY(hints[0] & 1); // the input field is set...
            QCOMPARE(hints[1], 0u); // ...to false: the panel never takes the keyboard
            const QList<quint32> states = server.property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
            for (quint32 state : wanted)
                QVERIFY2(states.contains(state), "a state is missing");
            QCOMPARE(server.property(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), QList<quint32>{0xFFFFFFFF});
        };
        check();
        if (QTest::currentTestFailed())
            return;

        // A window manager removes the states when the window is withdrawn; the next show has them again.
        stage.panel.hide();
        server.deleteProperty(stage.panel.winId(), "_NET_WM_STATE");
        server.deleteProperty(stage.panel.winId(), "_NET_WM_DESKTOP");
        stage.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.panel));
        check();
        if (QTest::currentTestFailed())
            return;

        QVERIFY(stage.recreate());
        check();
    }

    // Under a compositing manager, as on a usual desktop: no bounding shape, the input shape alone
    // decides.
    void clicksPassAroundTheRect()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        QProcess compositor;
        compositor.start(u"xcompmgr"_s, QStringList());
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY(stage.x11->compositing());
        QVERIFY(!server.boundingShaped(stage.panel.winId()));
        const QPoint inside = stage.panel.geometry().topLeft() + QPoint(125, 20);
        const QPoint outside = stage.panel.geometry().topLeft() + QPoint(300, 200);

        const auto clickAround = [&] {
            stage.below.presses.clear();
            stage.panel.presses.clear();
            server.click(stage.device(outside));
            QTRY_COMPARE(stage.below.presses, QList<QPoint>{outside});
            server.click(stage.device(inside));
            QTRY_COMPARE(stage.panel.presses, QList<QPoint>{inside});
            QCOMPARE(stage.below.presses.size(), 1);
        };
        clickAround();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(stage.recreate());
        clickAround();
        if (QTest::currentTestFailed())
            return;

        // With nothing clickable, every click passes.
        stage.x11->setInputRect(QRectF());
        stage.below.presses.clear();
        server.click(stage.device(inside));
        QTRY_COMPARE(stage.below.presses, QList<QPoint>{inside});
        QCOMPARE(stage.panel.presses.size(), 1);

        compositor.kill();
        compositor.waitForFinished();
    }

    // Without a compositing manager the transparent parts of the panel would show black: the
    // bounding shape keeps only the input rectangle. With one, nothing is cut.
    void boundingShapeFollowsTheCompositor()
    {
        X11Probe server;
        Stage stage;
        QVERIFY(stage.show());
        const QList<QRect> expected{expectedDeviceRect(stage.ratio())};
        QVERIFY(!stage.x11->compositing());
        QVERIFY(server.boundingShaped(stage.panel.winId()));
        QCOMPARE(server.shape(stage.panel.winId(), XCB_SHAPE_SK_BOUNDING), expected);

        QProcess compositor;
        compositor.start(u"xcompmgr"_s, QStringList());
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY(stage.x11->compositing());
        QVERIFY(!server.boundingShaped(stage.panel.winId()));
        QCOMPARE(server.shape(stage.panel.winId(), XCB_SHAPE_SK_INPUT), expected);

        // A window made while the compositor runs is not cut either.
        QVERIFY(stage.recreate());
        QVERIFY(!server.boundingShaped(stage.panel.winId()));

        compositor.kill();
        QVERIFY(compositor.waitForFinished());
        QTRY_VERIFY(!stage.x11->compositing());
        QCOMPARE(server.shape(stage.panel.winId(), XCB_SHAPE_SK_BOUNDING), expected);
    }

    // KWin keeps the compositing manager's selection when its compositing fails, and says over the
    // session bus whether it composites. When it gives no answer (not on the bus, another object,
    // a denied call), the selection's owner is taken to composite, as on any other window manager;
    // otherwise its answer counts, and later its word when compositing is toggled.
    void kwinsAnswer_data()
    {
        QTest::addColumn<FakeKWin::Presence>("presence");
        QTest::addColumn<std::optional<bool>>("answer"); // none: an error
        QTest::addColumn<bool>("compositing");
        using P = FakeKWin::Presence;
        QTest::newRow("not on the bus") << P::absent << std::optional<bool>() << true;
        QTest::newRow("no compositor object") << P::noObject << std::optional<bool>() << true;
        QTest::newRow("call denied") << P::present << std::optional<bool>() << true;
        QTest::newRow("compositing") << P::present << std::optional<bool>(true) << true;
        QTest::newRow("not compositing") << P::present << std::optional<bool>(false) << false;
    }

    void kwinsAnswer()
    {
        QFETCH(FakeKWin::Presence, presence);
        QFETCH(std::optional<bool>, answer);
        QFETCH(bool, compositing);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        Stage stage;
        QVERIFY(stage.show());
        FakeKWin kwin(presence);
        kwin.composite(true);
        if (presence == FakeKWin::Presence::present) {
            QTRY_COMPARE(kwin.questions.size(), 1);
            kwin.answer(0, answer);
        }
        if (compositing) {
            QTRY_VERIFY(stage.x11->compositing());
            QVERIFY(!X11Probe().boundingShaped(stage.panel.winId()));
        } else {
            // KWin's own word comes after its answer: once it says it composites, it does.
            kwin.toggled(true);
            QTRY_VERIFY(stage.x11->compositing());
        }
        kwin.composite(false);
        QTRY_VERIFY(!stage.x11->compositing());
    }

    // Only the answer to the newest question counts: one asked before the selection changed hands
    // again is stale, whenever it arrives.
    void kwinsNewestAnswerCounts()
    {
        Stage stage;
        QVERIFY(stage.show());
        FakeKWin kwin(FakeKWin::Presence::present);
        kwin.composite(true);
        QTRY_COMPARE(kwin.questions.size(), 1);
        kwin.composite(false);
        kwin.composite(true);
        QTRY_COMPARE(kwin.questions.size(), 2);
        kwin.answer(0, false);
        kwin.answer(1, true);
        QTRY_VERIFY(stage.x11->compositing());
        kwin.toggled(false);
        QTRY_VERIFY(!stage.x11->compositing());
    }
};

QTEST_MAIN(X11WindowTest)
#include "tst_x11_window.moc"
