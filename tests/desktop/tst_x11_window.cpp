#include "platform/desktop/x11_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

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

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

// The X server as another client (a window manager, say) sees it, on a connection of its own.
class Server {
public:
    Server() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Server() { xcb_disconnect(m_c); }

    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    // Waits until the server has handled everything Qt sent so far.
    static void syncQt()
    {
        xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    }

    QList<QRect> shape(WId window, xcb_shape_kind_t kind) const
    {
        syncQt();
        QList<QRect> rects;
        const auto reply = owned(xcb_shape_get_rectangles_reply(
            m_c, xcb_shape_get_rectangles(m_c, xcb_window_t(window), kind), nullptr));
        if (!reply)
            return rects;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            rects.append(QRect(r[i].x, r[i].y, r[i].width, r[i].height));
        return rects;
    }

    bool boundingShaped(WId window) const
    {
        syncQt();
        const auto reply = owned(xcb_shape_query_extents_reply(m_c, xcb_shape_query_extents(m_c, xcb_window_t(window)), nullptr));
        return reply && reply->bounding_shaped;
    }

    xcb_atom_t atom(const char* name) const
    {
        const auto reply = owned(xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QList<quint32> property(WId window, const char* name, xcb_atom_t type) const
    {
        syncQt();
        QList<quint32> values;
        const auto reply = owned(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, xcb_window_t(window), atom(name), type, 0, 64), nullptr));
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
            values = QList<quint32>(v, v + xcb_get_property_value_length(reply.get()) / 4);
        }
        return values;
    }

    void deleteProperty(WId window, const char* name)
    {
        xcb_delete_property(m_c, xcb_window_t(window), atom(name));
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    bool overrideRedirect(WId window) const
    {
        syncQt();
        const auto reply = owned(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, xcb_window_t(window)), nullptr));
        return !reply || reply->override_redirect;
    }

    // A left click at a point in device pixels, through XTEST, as a real pointer would.
    void click(QPoint device)
    {
        syncQt();
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(device.x()), qint16(device.y()), 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// A plain window, and over it a frameless, translucent, always-on-top tool window standing in for
// the island's panel, with its X11 side.
struct Stage {
    Recorder below;
    Recorder panel{nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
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

    bool show()
    {
        below.show();
        if (!QTest::qWaitForWindowExposed(&below))
            return false;
        panel.show();
        return QTest::qWaitForWindowExposed(&panel);
    }

    // A new native window for the panel, as Qt makes when it re-creates one.
    bool recreate()
    {
        panel.windowHandle()->destroy();
        // The widget is hidden now without knowing it was hidden; show() alone would do nothing.
        panel.hide();
        panel.show();
        return QTest::qWaitForWindowExposed(&panel);
    }

    double ratio() const { return panel.devicePixelRatioF(); }
    QPoint device(QPoint global) const { return (QPointF(global) * ratio()).toPoint(); }
};

} // namespace

class X11WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(X11Window::available());
        QVERIFY(Server().connected());
        const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
        QCOMPARE(Stage().ratio(), scale.isEmpty() ? 1.0 : scale.toDouble());
    }

    void inputShape()
    {
        Server server;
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
        Server server;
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
        Server server;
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
        Server server;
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
};

QTEST_MAIN(X11WindowTest)
#include "tst_x11_window.moc"
