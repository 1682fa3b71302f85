#include "account_harness.h"
#include "app/harness_store.h"
#include "app/settings/preview_stage.h"
#include "app/shell/island_preview_window.h"
#include "arrival/surface/order_arrival_surface.h"
#include "island/animation_driver.h"
#include "island/island_host.h"
#include "island/island_panel.h"
#include "model/order_style.h"
#include "paired_day.h"
#include "platform/clock.h"
#include "platform/desktop/screen_source.h"
#include "store/store_rig.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "support/x11_probe.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::X11Probe;

namespace {

// How far a repainted pixel may be from a whole repaint's: the last bit of a gradient, which Qt
// steps along each span from where the span starts.
constexpr int tolerance = 2;

void addStyleRows()
{
    QTest::addColumn<OrderStyle>("style");
    for (const OrderStyle style : allCases<OrderStyle>())
        QTest::newRow(qPrintable(id(style).toString())) << style;
}

// Waits until Qt has taken in every event the X server sent it so far: an expose of a part of the
// window that a grown shape took in, say, which Qt answers by showing its backing store there. A
// message of the test's own, sent to the window after a round trip, reaches Qt after them.
class QtCaughtUp final : public QAbstractNativeEventFilter {
public:
    QtCaughtUp() : m_c(xcb_connect(nullptr, nullptr))
    {
        const auto reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, 19, "TRELBO_TEST_CAUGHT_UP"), nullptr);
        m_type = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~QtCaughtUp() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_disconnect(m_c);
    }

    bool wait(const QWidget& window)
    {
        X11Probe::syncQt();
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window.winId());
        message.type = m_type;
        message.data.data32[0] = ++m_sent;
        // No event mask: to the client that made the window.
        xcb_send_event(m_c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
        return QTest::qWaitFor([this] { return m_seen == m_sent; }, 10'000);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type != m_type)
            return false;
        m_seen = client->data.data32[0];
        return true;  // ours: Qt need not read it
    }

private:
    xcb_connection_t* m_c;
    xcb_atom_t m_type = XCB_ATOM_NONE;
    quint32 m_sent = 0;
    quint32 m_seen = 0;
};

// One window that shows an island: its host and how the store's alert ends.
struct Shown {
    QWidget& window;
    IslandHost& host;
    std::function<void()> finishAlert;  // runs the store's alert timer to its end
};

// Plays an alert in a window frame by frame, as a 60 Hz display would, on a clock of the test's:
// at every frame what the X server holds of the window equals what it holds after a whole
// repaint of the same instant, and so does the island at rest after the alert. Whatever the
// window's place, size, shape or kind: what is compared is the part of the window where the
// island's canvas may draw.
class Frames {
public:
    // Everything an alert or the resting island draws lies in the canvas's top 300 points.
    static constexpr double drawnHeight = 300;

    // Runs the alert now on screen to its end and the island back to rest; the first frame that
    // differs, described, or nothing.
    std::optional<QString> play(const Shown& shown)
    {
        auto* surface = qobject_cast<OrderArrivalSurface*>(shown.host.arrivalWidget());
        if (surface == nullptr || !surface->session())
            return u"no alert plays"_s;
        const OrderStyle style = surface->session()->style;
        int frame = 0;
        const auto check = [&](const QString& when) -> std::optional<QString> {
            if (std::optional<QString> difference = compare(shown.window, shown.host))
                return u"%1, frame %2 (%3): %4"_s.arg(id(style).toString(), QString::number(frame), when, *difference);
            return std::nullopt;
        };
        // The alert, to the end of its style's duration.
        while (surface->isAnimating()) {
            step(shown.host);
            ++frame;
            if (std::optional<QString> failed = check(u"%1 s"_s.arg(frame / 60.0, 0, 'f', 3)))
                return failed;
        }
        // The store ends it; the island springs back to rest.
        shown.finishAlert();
        settle(shown.window);
        for (int rest = 0; rest < 600 && shown.host.view().driver().running(); ++rest) {
            step(shown.host);
            ++frame;
            if (std::optional<QString> failed = check(u"coming to rest"_s))
                return failed;
        }
        if (shown.host.view().driver().running())
            return u"the island does not come to rest"_s;
        return check(u"at rest"_s);
    }

private:
    // One frame later: the arrival's frame and the island's animations, then everything the
    // window paints for them is on the X server.
    void step(IslandHost& host)
    {
        m_clock.advance(1.0 / 60);
        if (auto* surface = qobject_cast<OrderArrivalSurface*>(host.arrivalWidget()))
            surface->tick();
        host.view().driver().tick();
        settle(*host.window());
    }

    // Paints what is pending and waits until the X server has it, and a window manager has given
    // the window the size it asked for. Ends with what was posted painted: nothing the comparison
    // sees (an order's image that came meanwhile, say) waits for a later frame.
    void settle(QWidget& window)
    {
        const auto paintPending = [] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            X11Probe::syncQt();
        };
        paintPending();
        paintPending();
        m_caughtUp.wait(window);
        paintPending();
        const QSize asked = device(window, window.rect()).size();
        if (m_x.rectOnScreen(window.winId()).size() != asked) {
            QTest::qWaitFor([&] { return m_x.rectOnScreen(window.winId()).size() == asked; }, 10'000);
            paintPending();
            paintPending();
        }
    }

    // A rectangle of the window in its device pixels.
    static QRect device(const QWidget& window, const QRect& logical)
    {
        const double ratio = window.devicePixelRatioF();
        return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio, logical.height() * ratio)
            .toAlignedRect();
    }

    // Where the island's canvas may draw, in the window's logical pixels.
    static QRect drawnArea(const QWidget& window, const IslandHost& host)
    {
        const QSizeF scene = host.view().sceneSize();
        const QRect canvas = host.toWidget(QRectF(0, 0, scene.width(), std::min(scene.height(), drawnHeight)))
                                 .intersected(host.rect());
        return QRect(host.mapTo(&window, canvas.topLeft()), canvas.size()).intersected(window.rect());
    }

    // Every widget of the window painted again where `area` lies (a repaint of the window alone
    // leaves out the children that claim to cover their area), and on the X server.
    static void repaintAll(QWidget& window, const QRect& area)
    {
        window.update(area);
        for (QWidget* child : window.findChildren<QWidget*>()) {
            const QRect mine = QRect(child->mapFrom(&window, area.topLeft()), area.size()).intersected(child->rect());
            if (!mine.isEmpty())
                child->update(mine);
        }
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        X11Probe::syncQt();
    }

    // What the X server holds of the window against what it holds once all of it is painted
    // again, by the same painting path.
    std::optional<QString> compare(QWidget& window, const IslandHost& host)
    {
        const QRect area = drawnArea(window, host);
        if (area.isEmpty())
            return u"the window shows nothing of the island"_s;
        const QImage shown = m_x.windowImage(window.winId(), device(window, area));
        repaintAll(window, area);
        const QImage full = m_x.windowImage(window.winId(), device(window, area));
        if (shown.isNull() || shown.size() != full.size())
            return u"the window's pixels cannot be read back"_s;
        if (shown == full)
            return std::nullopt;
        const QPoint at = test::firstDifference(shown, full, tolerance);
        if (at.x() < 0)
            return std::nullopt;
        const QPoint pixel = at + device(window, area).topLeft();
        return u"device pixel (%1, %2) of the window is %3 where a whole repaint gives %4"_s.arg(pixel.x())
            .arg(pixel.y()).arg(shown.pixel(at), 8, 16, QChar(u'0')).arg(full.pixel(at), 8, 16, QChar(u'0'));
    }

    ManualSteadyClock m_clock;
    X11Probe m_x;
    QtCaughtUp m_caughtUp;
};

// The compositing window manager of the desktop under test (TRELBO_DESKTOP, when set), started on
// the test's X server and session bus for the whole test and stopped by its process id.
class Compositor {
public:
    ~Compositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30'000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // True once it composites the screen; also true when no desktop is asked for.
    bool start(const QString& desktop)
    {
        if (desktop.isEmpty())
            return true;
        if (desktop != u"mutter"_s)
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORM"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(u"mutter"_s, {u"--x11"_s, u"--replace"_s});
        X11Probe x;
        return m_process.waitForStarted() && QTest::qWaitFor([&] {
            return x.property(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).size() == 1
                && x.selectionOwner("_NET_WM_CM_S0") != XCB_WINDOW_NONE;
        }, 60'000);
    }

private:
    QProcess m_process;
};

} // namespace

class WindowPixels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(IslandPanel::supported());
        QVERIFY(X11Probe().connected());
        QVERIFY2(m_compositor.start(qEnvironmentVariable("TRELBO_DESKTOP")), "the desktop's window manager does not composite");
        FontKit::registerFonts();
    }

    void init() { test::failOnPaintingWarnings(); }

    // The island's own window, translucent, paired with the loopback fake: a live order's alert.
    void theIslandWindow_data() { addStyleRows(); }
    void theIslandWindow()
    {
        QFETCH(OrderStyle, style);
        Frames frames;
        PairedDay day(style);
        QVERIFY(day.connect());
        HitArea hit;
        IslandPanel panel;
        day.hostIn(panel, hit);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(day.order());
        const std::optional<QString> failed =
            frames.play({panel, *panel.host(), [&] { day.h.advance(qint64(duration(style) * 1000) + 1); }});
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    }

    // Under a compositing window manager, what the screen shows: frames come faster than the
    // compositor repairs the window, as on a loaded machine, and once the alert holds still the
    // screen shows the window's own pixels over what lies beneath it. The styles whose last
    // frames repaint only inside what the frames before them did: the slip fed back in, the
    // chip gone, the block cleared.
    void theScreenUnderACompositor_data()
    {
        QTest::addColumn<OrderStyle>("style");
        for (const OrderStyle style : {OrderStyle::receipt, OrderStyle::tally, OrderStyle::swipe})
            QTest::newRow(qPrintable(id(style).toString())) << style;
    }
    void theScreenUnderACompositor()
    {
        QFETCH(OrderStyle, style);
        if (qEnvironmentVariableIsEmpty("TRELBO_DESKTOP"))
            QSKIP("the screen equals the window's pixels without a compositor");
        ManualSteadyClock clock;
        PairedDay day(style);
        QVERIFY(day.connect());
        HitArea hit;
        IslandPanel panel;
        day.hostIn(panel, hit);
        X11Probe x;
        const double ratio = panel.devicePixelRatioF();
        const auto device = [ratio](const QRect& r) {
            return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        };
        // Where the island draws, whatever part of it the window takes.
        const QRect placed = panel.placement().window();
        const QRect area = device(QRect(placed.topLeft(), QSize(placed.width(), int(Frames::drawnHeight))));
        const QImage beneath = x.image(area);
        QVERIFY(!beneath.isNull());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(day.order());
        auto* surface = qobject_cast<OrderArrivalSurface*>(panel.host()->arrivalWidget());
        QVERIFY(surface != nullptr);
        while (surface->isAnimating()) {
            clock.advance(1.0 / 60);
            surface->tick();
            panel.host()->view().driver().tick();
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents();
        // The window over what lies beneath it where it stands, as the compositor blends it.
        const QRect shownPart = device(panel.geometry()).intersected(area);
        QVERIFY(!shownPart.isEmpty());
        const auto expected = [&] {
            QImage window = x.windowImage(panel.winId(), shownPart.translated(-device(panel.geometry()).topLeft()));
            QImage screen = beneath;
            for (int y = 0; y < shownPart.height() && !window.isNull(); ++y) {
                auto* out = reinterpret_cast<QRgb*>(screen.scanLine(shownPart.y() - area.y() + y)) + (shownPart.x() - area.x());
                const auto* in = reinterpret_cast<const QRgb*>(window.constScanLine(y));
                for (int px = 0; px < shownPart.width(); ++px) {
                    const int keep = 255 - qAlpha(in[px]);
                    out[px] = qRgb(qRed(in[px]) + qRed(out[px]) * keep / 255, qGreen(in[px]) + qGreen(out[px]) * keep / 255,
                                   qBlue(in[px]) + qBlue(out[px]) * keep / 255);
                }
            }
            return screen;
        };
        QImage shown;
        QImage wanted;
        const bool caughtUp = QTest::qWaitFor([&] {
            wanted = expected();
            shown = x.image(area);
            return !shown.isNull() && test::firstDifference(shown, wanted, 8).x() < 0;
        }, 5'000);
        if (!caughtUp && !shown.isNull()) {
            const QPoint at = test::firstDifference(shown, wanted, 8);
            QFAIL(qPrintable(u"device pixel (%1, %2) of the window shows %3 on the screen where it holds %4"_s
                                 .arg(at.x()).arg(at.y()).arg(shown.pixel(at), 8, 16, QChar(u'0'))
                                 .arg(wanted.pixel(at), 8, 16, QChar(u'0'))));
        }
        QVERIFY(caughtUp);
    }

    // The settings' Alerts preview: the preview store's sample alert on the stage, in an opaque
    // window on the settings' ground.
    void theSettingsPreview_data() { addStyleRows(); }
    void theSettingsPreview()
    {
        QFETCH(OrderStyle, style);
        Frames frames;
        storetest::Rig rig(storetest::Rig::Kind::preview);
        rig.preferences.setFeatures(everyStyle());
        rig.preferences.setOrderStyle(style);
        rig.store->usePreviewSample();
        QWidget window;
        window.setPalette(DS::palette());
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(32, 32, 32, 32);
        auto* stage = new PreviewStage(*rig.store, &window);
        layout->addWidget(stage);
        layout->addStretch(1);
        window.resize(620, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rig.store->replayPreview(false);
        QVERIFY(rig.store->activeAlert().has_value());
        const std::optional<QString> failed =
            frames.play({window, *stage->island(), [&] { rig.scheduler.advance(30s); }});
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    }

    // The preview window, where alerts play while the island may not draw at the notch: a live
    // order's alert of the paired store.
    void thePreviewWindow_data() { addStyleRows(); }
    void thePreviewWindow()
    {
        QFETCH(OrderStyle, style);
        Frames frames;
        PairedDay day(style);
        QVERIFY(day.connect());
        IslandPreviewWindow preview;
        preview.show(day.store());
        QVERIFY(QTest::qWaitForWindowExposed(preview.window()));
        QVERIFY(day.order());
        const std::optional<QString> failed = frames.play(
            {*preview.window(), *preview.island(), [&] { day.h.advance(qint64(duration(style) * 1000) + 1); }});
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    }

private:
    Compositor m_compositor;
};

QTEST_MAIN(WindowPixels)
#include "tst_window_pixels.moc"
