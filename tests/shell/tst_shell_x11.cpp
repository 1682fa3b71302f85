#include "app/settings/settings_controller.h"
#include "app/shell/island_panel_port.h"
#include "app/shell/press_monitor.h"
#include "island/island_panel.h"
#include "shell/shell_rig.h"
#include "store/store.h"
#include "support/paint_warnings.h"
#include "support/x11_probe.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

using namespace trelbo;
using namespace trelbo::shelltest;
using namespace Qt::StringLiterals;

namespace {

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The XInput masks Qt's connection holds on the root, by device id (only a client's own
// selections can be read back).
QMap<int, quint32> rootSelections()
{
    xcb_connection_t* c = qtConnection();
    QMap<int, quint32> masks;
    std::unique_ptr<xcb_input_xi_get_selected_events_reply_t, decltype(&std::free)> reply(
        xcb_input_xi_get_selected_events_reply(c, xcb_input_xi_get_selected_events(c, rootOf(c)), nullptr), &std::free);
    if (!reply)
        return masks;
    for (auto it = xcb_input_xi_get_selected_events_masks_iterator(reply.get()); it.rem > 0;
         xcb_input_event_mask_next(&it)) {
        const quint32* words = reinterpret_cast<const quint32*>(it.data + 1);
        masks.insert(it.data->deviceid, it.data->mask_len > 0 ? words[0] : 0);
    }
    return masks;
}

// Waits until this program has handled every event the X server sent it before now, and what they
// set going in it: a property the test writes on `window` afterwards comes back behind them, on the
// same connection. For a check that nothing happened, however slowly the events come.
bool handledSoFar(const QWidget& window)
{
    struct Mark final : QAbstractNativeEventFilter {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_atom_t atom = XCB_ATOM_NONE;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
        {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
                seen = seen || (notify->window == window && notify->atom == atom);
            }
            return false;
        }
    } mark;
    test::X11Probe probe;
    mark.window = xcb_window_t(window.winId());
    mark.atom = probe.atom("TRELBO_TEST_MARK");
    QCoreApplication::instance()->installNativeEventFilter(&mark);
    probe.setText(window.winId(), "TRELBO_TEST_MARK", "STRING", "mark");
    const bool seen = QTest::qWaitFor([&] { return mark.seen; }, 5000);
    QCoreApplication::instance()->removeNativeEventFilter(&mark);
    // What Qt queued from those events, and the signals posted on their handling.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return seen;
}

// The shell on the X server's real panel, screens, pointer and presses; the store's time and the
// hover delays stay manual, so what the pointer does is seen apart from the delays.
struct XRig {
    Rig rig{[] {
        RigOptions options;
        options.onX11 = true;
        return options;
    }()};
    Store& store = rig.store;
    AppDelegate& app = *rig.app;
    IslandPanel& panel = static_cast<IslandPanelPort*>(rig.port)->panel();

    XRig()
    {
        QCursor::setPos(offIsland);
        rig.completeSetup(); // no first window over the screen
        rig.start();
    }

    // Waits until the panel stands and the island reported its pill.
    bool ready()
    {
        return QTest::qWaitFor([this] { return panel.isVisible() && !app.hit().rect.isEmpty(); }, 5000)
               && QTest::qWaitForWindowExposed(&panel);
    }

    // A screen point at `canvas` (canvas points) on the island.
    QPoint onScreen(QPointF canvas) const
    {
        const IslandPlacement& placement = *app.placement();
        return (placement.frame.topLeft() + canvas * placement.scale).toPoint();
    }
    QPoint onIsland() const { return onScreen(app.hit().rect.center()); }

    // The input part the hit rectangle asks for, in the panel window's pixels (1 device pixel per
    // logical one here): grown by 2 canvas points and scaled as the island is drawn.
    QRectF expectedInput() const
    {
        const IslandPlacement& placement = *app.placement();
        const QRectF grown = app.hit().rect.adjusted(-2, -2, 2, 2);
        return QRectF(grown.topLeft() * placement.scale, grown.size() * placement.scale)
            .translated(placement.canvasOffset());
    }

    // Hovering, through the pointer's own moves.
    bool hover()
    {
        QCursor::setPos(onIsland());
        if (!QTest::qWaitFor([this] { return app.pointerInside(); }, 5000))
            return false;
        rig.advance(AppDelegate::enterDelay);
        return store.hovering();
    }

    static constexpr QPoint offIsland{200, 900};
};

// Within a pixel on every side: the server holds whole pixels.
bool near(const QRect& shape, const QRectF& expected)
{
    return std::abs(shape.left() - expected.left()) <= 1 && std::abs(shape.top() - expected.top()) <= 1
           && std::abs(shape.x() + shape.width() - expected.right()) <= 1
           && std::abs(shape.y() + shape.height() - expected.bottom()) <= 1;
}

QMenu* shownMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible())
            return menu;
    }
    return nullptr;
}

} // namespace

class ShellX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    // Selected only while active, beside Qt's own selection for all devices, which stays.
    void monitorSelection()
    {
        RawPressMonitor monitor;
        QVERIFY(monitor.supported());
        const QMap<int, quint32> qt = rootSelections();
        QVERIFY(qt.contains(XCB_INPUT_DEVICE_ALL));
        QVERIFY(!qt.contains(XCB_INPUT_DEVICE_ALL_MASTER));

        monitor.setActive(true);
        QMap<int, quint32> active = rootSelections();
        QCOMPARE(active.value(XCB_INPUT_DEVICE_ALL_MASTER), quint32(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS));
        QCOMPARE(active.value(XCB_INPUT_DEVICE_ALL), qt.value(XCB_INPUT_DEVICE_ALL));

        monitor.setActive(false);
        QCOMPARE(rootSelections(), qt);
    }

    // Left and right presses anywhere, once each; wheel steps and presses while inactive, never.
    void monitorPresses()
    {
        QWidget below;
        below.setGeometry(100, 100, 600, 400);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));

        RawPressMonitor monitor;
        QSignalSpy pressed(&monitor, &PressMonitor::pressed);
        test::X11Probe pointer;
        pointer.click(QPoint(300, 300), 1);
        QVERIFY(handledSoFar(below));
        QCOMPARE(pressed.size(), 0);

        monitor.setActive(true);
        // The selection goes out on Qt's connection and the presses on the probe's: a round trip
        // on Qt's puts the selection in place before the server sees the first press.
        std::free(xcb_get_input_focus_reply(qtConnection(), xcb_get_input_focus(qtConnection()), nullptr));
        pointer.click(QPoint(300, 300), 1); // in a window of this program
        pointer.click(QPoint(1500, 900), 3); // on the root
        pointer.click(QPoint(300, 300), 4);
        pointer.click(QPoint(300, 300), 2);
        QTRY_COMPARE(pressed.size(), 2);
        QVERIFY(handledSoFar(below));
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(pressed.at(0).first().toInt(), 1);
        QCOMPARE(pressed.at(1).first().toInt(), 3);
    }

    // Warps of the pointer onto the island and away start and end hovering after their delays.
    void hoverFollowsThePointer()
    {
        XRig x;
        QVERIFY(x.ready());
        QVERIFY(x.hover());
        QCursor::setPos(XRig::offIsland);
        QTRY_VERIFY(!x.app.pointerInside());
        QVERIFY(x.store.hovering());
        x.rig.advance(AppDelegate::leaveDelay);
        QVERIFY(!x.store.hovering());
    }

    // The alert grows the island under a resting pointer: the panel takes the pointer there, but
    // hovering waits for a move of the pointer. The input part follows the alert and comes back.
    void alertUnderARestingPointer()
    {
        XRig x;
        QVERIFY(x.ready());
        const QRectF pill = x.app.hit().rect;
        // In the placement's window, wherever the island's window stands in it.
        const auto shape = [&x] {
            QList<QRect> shape = test::X11Probe().shape(x.panel.winId(), XCB_SHAPE_SK_INPUT);
            for (QRect& part : shape)
                part.translate(x.panel.geometry().topLeft() - x.panel.placement().window().topLeft());
            return shape;
        };
        QTRY_COMPARE(shape().size(), 1);
        QVERIFY2(near(shape().first(), x.expectedInput()), qPrintable(rect(x.expectedInput())));

        // "Test order" from the island's menu, on the test's store.
        std::unique_ptr<QMenu> menu = x.app.contextMenu();
        QAction* test = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == u"Test order"_s)
                test = action;
        }
        QVERIFY(test != nullptr);
        // Where the alert reaches but the pill, with the margin that counts as on it, does not.
        const QPoint below = x.onScreen(QPointF(pill.center().x(), pill.bottom() + 30));
        const auto reaches = [&x](QPoint at) { return x.app.hit().rect.contains(x.app.placement()->canvasPoint(at)); };
        // The alert's motion runs on the real clock, the store's time is the test's: the island
        // folds back after a few seconds of its own, on a loaded machine before the checks below
        // may be done. An alert that folded back before the pointer's move came is played again.
        const auto again = [&x, &pill](int played) {
            x.store.finishAlert();
            x.rig.advance(1s); // the next alert may follow after its pause
            return played < 5 && QTest::qWaitFor([&] { return x.app.hit().rect == pill; }, 5000);
        };
        test::X11Probe pointer;
        test->trigger();
        QVERIFY(x.store.activeAlert());
        for (int played = 1;; ++played) {
            QTRY_VERIFY(reaches(below));
            QVERIFY(x.panel.geometry().contains(below));
            QTRY_VERIFY(near(shape().first(), x.expectedInput()));
            QCOMPARE(shape().size(), 1);
            pointer.move(below);
            QTRY_VERIFY(x.app.pointerInside() || !reaches(below));
            if (x.app.pointerInside())
                break;
            pointer.move(XRig::offIsland);
            QVERIFY2(again(played), "the island folded back before the pointer came, each time");
            x.store.testAlert();
        }
        x.rig.advance(AppDelegate::enterDelay);
        QVERIFY(x.store.hovering());
        pointer.move(XRig::offIsland);
        QTRY_VERIFY(!x.app.pointerInside());
        x.rig.advance(AppDelegate::leaveDelay);
        QVERIFY(!x.store.hovering());

        // Again, but the alert comes while the pointer already rests there.
        x.store.finishAlert();
        QTRY_COMPARE(x.app.hit().rect, pill);
        QTRY_VERIFY(near(shape().first(), x.expectedInput()));
        for (int played = 1;; ++played) {
            pointer.move(below);
            QVERIFY(handledSoFar(x.panel));
            QVERIFY(!x.app.pointerInside());
            x.rig.advance(1s); // the next alert may follow after its pause
            x.store.testAlert();
            QTRY_VERIFY(reaches(below));
            // The input part grown under the pointer: the window gets the pointer's enter.
            QTRY_VERIFY(x.panel.underMouse() || !reaches(below));
            x.rig.advance(300ms);
            QVERIFY(!x.app.pointerInside());
            QVERIFY(!x.store.hovering());
            pointer.move(below + QPoint(1, 0));
            QTRY_VERIFY(x.app.pointerInside() || !reaches(below + QPoint(1, 0)));
            if (x.app.pointerInside())
                break;
            QVERIFY2(again(played), "the island folded back before the pointer moved, each time");
        }
        x.rig.advance(AppDelegate::enterDelay);
        QVERIFY(x.store.hovering());
    }

    // While hovering, a left or right press in another window ends it at once (the leave delay never
    // runs here); a press on the island and a wheel step do not. The presses are watched only
    // while hovering, beside Qt's own selection.
    void pressesElsewhere_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("onIsland");
        QTest::addColumn<bool>("ends");
        QTest::newRow("left elsewhere") << 1 << false << true;
        QTest::newRow("right elsewhere") << 3 << false << true;
        QTest::newRow("wheel elsewhere") << 4 << false << false;
        QTest::newRow("left on the island") << 1 << true << false;
    }

    void pressesElsewhere()
    {
        QFETCH(int, button);
        QFETCH(bool, onIsland);
        QFETCH(bool, ends);

        QWidget below;
        below.setGeometry(100, 500, 600, 400);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        XRig x;
        QVERIFY(x.ready());
        const QMap<int, quint32> qt = rootSelections();
        QVERIFY(!qt.contains(XCB_INPUT_DEVICE_ALL_MASTER));

        QVERIFY(x.hover());
        QCOMPARE(rootSelections().value(XCB_INPUT_DEVICE_ALL_MASTER), quint32(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS));
        // On the dashboard's header, clear of its buttons.
        const QPoint at = onIsland ? x.onScreen(QPointF(x.app.hit().rect.center().x(), x.app.hit().rect.top() + 6))
                                   : QPoint(300, 700);
        test::X11Probe pointer;
        pointer.click(at, quint8(button));
        if (ends) {
            QTRY_VERIFY(!x.store.hovering());
            QCOMPARE(rootSelections(), qt);
        } else {
            QVERIFY(handledSoFar(x.panel));
            QVERIFY(x.store.hovering());
        }
    }

    // One motion of the pointer onto the island brings its window an enter and no move (a flick,
    // a jump): from far away, and back onto it after leaving. The enter is the pointer's move.
    void oneMotionOntoTheIsland()
    {
        XRig x;
        QVERIFY(x.ready());
        test::X11Probe pointer;
        for (int round = 0; round < 2; ++round) {
            pointer.move(x.onIsland());
            QTRY_VERIFY(x.app.pointerInside());
            x.rig.advance(AppDelegate::enterDelay);
            QVERIFY(x.store.hovering());
            pointer.move(XRig::offIsland);
            QTRY_VERIFY(!x.app.pointerInside());
            x.rig.advance(AppDelegate::leaveDelay);
            QVERIFY(!x.store.hovering());
        }
    }

    // Something comes over the island under the resting pointer, and the pointer leaves the open
    // dashboard from there: the island's own menu, shown under the pointer, or another program's
    // window. No move reaches the island meanwhile; once the pointer is off the island (and the menu
    // gone) the dashboard closes after the leave delay.
    void leaveFromACoveringWindow_data()
    {
        QTest::addColumn<bool>("ownMenu");
        QTest::newRow("the island's menu") << true;
        QTest::newRow("another program's window") << false;
    }

    void leaveFromACoveringWindow()
    {
        QFETCH(bool, ownMenu);
        XRig x;
        QVERIFY(x.ready());
        QVERIFY(x.hover());
        test::X11Probe pointer;
        QPointer<QMenu> menu;
        if (ownMenu) {
            pointer.click(x.onIsland(), 3);
            QTRY_VERIFY((menu = shownMenu()) != nullptr);
        } else {
            pointer.cover(QRect(QCursor::pos() - QPoint(20, 10), QSize(40, 20)));
        }
        // The island lost the pointer, which still rests over it.
        QTRY_VERIFY(!x.panel.underMouse());
        QVERIFY(x.app.pointerInside());

        QVERIFY(!menu || !menu->geometry().contains(XRig::offIsland));
        pointer.move(XRig::offIsland);
        if (menu)
            menu->close();
        else
            pointer.uncover();
        QTRY_VERIFY(!x.app.pointerInside());
        QVERIFY(x.store.hovering());
        x.rig.advance(AppDelegate::leaveDelay);
        QVERIFY(!x.store.hovering());
    }

    // The island comes under a pointer that rests where it is by its own restacking: another
    // program's window raised over it under the pointer, which it passes again. That is no move of
    // the pointer: nothing opens until the pointer moves.
    void restackedUnderARestingPointer()
    {
        XRig x;
        QVERIFY(x.ready());
        test::X11Probe probe;
        const QPoint at = x.onIsland();
        // The pointer rests on a window of no window manager over the pill: the island sees nothing.
        probe.cover(QRect(at - QPoint(40, 15), QSize(80, 30)));
        probe.move(at);
        QVERIFY(handledSoFar(x.panel));
        QVERIFY(!x.panel.underMouse());
        // Another program's window raised over both there; the island passes it again.
        const xcb_window_t raised = probe.makeWindow(QRect(at - QPoint(60, 20), QSize(120, 40)), 0x2f7fd0, "raised");
        QTRY_VERIFY(x.panel.underMouse());
        QVERIFY(handledSoFar(x.panel));
        x.rig.advance(300ms);
        QVERIFY(!x.store.hovering());
        probe.move(at + QPoint(1, 0));
        QTRY_VERIFY(x.app.pointerInside());
        x.rig.advance(AppDelegate::enterDelay);
        QVERIFY(x.store.hovering());
        probe.destroy(raised);
        probe.uncover();
    }

    // A later launch hands over its launcher's token: the window it opens carries the token as its
    // startup id, asks to come forward at the launch's time, and ends the launch's feedback, so a
    // window manager that prevents focus stealing lets it come forward as the launch's own.
    void aHandOverComesForwardWithItsToken()
    {
        XRig x;
        QVERIFY(x.ready());
        test::X11Probe server;
        server.watchRequests();
        const QString token = u"launcher-4242-host-Trelbo-1_TIME987654"_s;
        x.app.handOver({u"--settings"_s}, token);
        const QWidget* window = x.app.settings().window();
        QVERIFY(window != nullptr && window->isVisible());
        QCOMPARE(server.text(window->winId(), "_NET_STARTUP_ID"), token.toUtf8());
        std::optional<xcb_client_message_event_t> request;
        QVERIFY(QTest::qWaitFor([&] {
            request = server.request(window->winId(), "_NET_ACTIVE_WINDOW");
            return request && request->data.data32[1] == 987654;
        }));
        QCOMPARE(request->data.data32[0], 1u); // from an application
        QTRY_COMPARE(server.startupInfo(), "remove: ID=\"" + token.toUtf8() + '"');
    }

    // A right press on the island pops the application menu there; the press goes no further.
    void rightPressOnTheIsland()
    {
        XRig x;
        QVERIFY(x.ready());
        test::X11Probe().click(x.onIsland(), 3);
        QTRY_VERIFY(shownMenu() != nullptr);
        QMenu* menu = shownMenu();
        QVERIFY(menu != x.app.trayMenu());
        bool test = false;
        for (const QAction* action : menu->actions())
            test = test || action->text() == u"Test order"_s;
        QVERIFY(test);
        menu->close();
    }
};

QTEST_MAIN(ShellX11Test)

#include "tst_shell_x11.moc"
