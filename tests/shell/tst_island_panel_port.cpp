#include "app/shell/island_panel_port.h"
#include "island/island_host.h"
#include "island/island_panel.h"
#include "platform/desktop/screen_source.h"
#include "store/store_rig.h"
#include "support/paint_warnings.h"
#include "support/x11_probe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace trelbo;
using test::X11Probe;

namespace {

// Counts the events of some types that reach an object, whatever happens to them next.
class EventLog : public QObject {
public:
    explicit EventLog(QSet<QEvent::Type> types) : m_types(std::move(types)) {}
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_types.contains(event->type()))
            seen.append(event->type());
        return false;
    }

private:
    QSet<QEvent::Type> m_types;
};

// The buttons of the presses and releases that reach a widget.
class ButtonLog : public QObject {
public:
    QList<Qt::MouseButton> pressed;
    QList<Qt::MouseButton> released;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            pressed.append(static_cast<QMouseEvent*>(event)->button());
        if (event->type() == QEvent::MouseButtonRelease)
            released.append(static_cast<QMouseEvent*>(event)->button());
        return false;
    }
};

} // namespace

// The shell's panel on a real X server with a real pointer.
class IslandPanelPortTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void thePointerOverTheInputPart()
    {
        X11Probe server;
        storetest::Rig rig(storetest::Rig::Kind::preview);
        rig.store->usePreviewSample();
        HitArea hit;
        IslandPanelPort port;
        QVERIFY(port.supported());
        port.build(*rig.store, hit, {}, {});
        port.place(IslandPlacement(IslandDisplay::connected(QtScreenSource()).first()));
        // The input part starts small, away from where the pointer rests.
        port.setInputRect(QRectF(300, 0, 120, 30));
        port.show();
        IslandPanel& panel = port.panel();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(port.isVisible());
        // The panel stands where it was placed; its window is only what the island takes there.
        QCOMPARE(port.frame(), panel.placement().window());
        QVERIFY(port.frame().contains(panel.geometry()));
        QVERIFY(panel.geometry().height() < port.frame().height());

        QSignalSpy moves(&port, &PanelPort::pointerMoved);
        QSignalSpy enters(&port, &PanelPort::pointerEntered);
        QSignalSpy exits(&port, &PanelPort::pointerLeft);
        QSignalSpy menus(&port, &PanelPort::contextMenuRequested);
        EventLog window({QEvent::Enter, QEvent::Leave});
        panel.windowHandle()->installEventFilter(&window);
        ButtonLog island;
        panel.host()->installEventFilter(&island);
        const double ratio = panel.devicePixelRatioF();
        // A point of the placed panel.
        const auto global = [&](QPointF inPanel) { return port.frame().topLeft() + inPanel.toPoint(); };
        const auto device = [&](QPointF inPanel) { return (QPointF(global(inPanel)) * ratio).toPoint(); };

        // The part grows under the resting pointer: the window is entered without a move, and the
        // enter is told apart.
        const QPointF resting(360, 100);
        server.move(device(resting));
        port.setInputRect(QRectF(300, 0, 120, 200));
        QTRY_COMPARE(window.seen, QList<QEvent::Type>{QEvent::Enter});
        QApplication::processEvents();
        QCOMPARE(enters.count(), 1);
        QCOMPARE(moves.count(), 0);

        server.move(device(resting + QPointF(1, 0)));
        QTRY_VERIFY(moves.count() >= 1);

        // A right press asks for the menu where it happened and goes no further.
        moves.clear();
        server.click(device(resting), 3);
        QTRY_COMPARE(menus.count(), 1);
        QCOMPARE(menus.first().first().toPoint(), global(resting));
        // A left press reaches the island.
        server.click(device(resting), 1);
        QTRY_COMPARE(island.released, QList<Qt::MouseButton>{Qt::LeftButton});
        QCOMPARE(island.pressed, QList<Qt::MouseButton>{Qt::LeftButton});
        QCOMPARE(menus.count(), 1);

        // Leaving the part is told apart too.
        server.move(device(QPointF(20, 20)));
        QTRY_VERIFY(window.seen.endsWith(QEvent::Leave));
        QTRY_COMPARE(exits.count(), 1);

        port.hide();
        QVERIFY(!port.isVisible());
    }
};

QTEST_MAIN(IslandPanelPortTest)
#include "tst_island_panel_port.moc"
