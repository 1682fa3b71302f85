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
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::X11Probe;

namespace {

// How far a repainted pixel may be from a whole repaint's: Qt steps a gradient, and samples an image
// it draws scaled (an order icon or a thumbnail made at two pixels per point), along each span from
// where the span starts, so that a repaint's edge through one moves a few of its pixels by a few
// levels (6 at the most seen).
constexpr int tolerance = 8;

// The first pixel, row by row, where two images of one size are further apart than the tolerance;
// (-1, -1) when none is. Rows alike to the byte (most of them) are passed over with a memcmp, and
// only the others are looked at pixel by pixel.
QPoint firstApart(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.depth() != 32 || b.depth() != 32)
        return {0, 0};
    const auto bytes = std::size_t(a.width()) * sizeof(QRgb);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) == 0)
            continue;
        const QPoint at = test::firstDifference(a.copy(0, y, a.width(), 1), b.copy(0, y, b.width(), 1), tolerance);
        if (at.x() >= 0)
            return {at.x(), y};
    }
    return {-1, -1};
}

// Waits until Qt has taken in every event the X server sent it so far: an expose of a part of the
// window that a grown shape took in, say, which Qt answers by showing its backing store there. A
// message of the test's own, sent to the window after a round trip, reaches Qt after them.
class QtCaughtUp final : public QAbstractNativeEventFilter {
public:
    QtCaughtUp() : m_c(xcb_connect(nullptr, nullptr))
    {
        const auto reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, 19, "TRELBO_TEST_CAUGHT_UP"), nullptr);
        m_type = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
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
        // Woken by the message itself: a wait that polled slept 10 ms at every frame.
        QEventLoop loop;
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        m_waiting = &loop;
        if (m_seen != m_sent)
            loop.exec();
        m_waiting = nullptr;
        return m_seen == m_sent;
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
        if (m_waiting != nullptr && m_seen == m_sent)
            m_waiting->quit();
        return true;  // ours: Qt need not read it
    }

private:
    xcb_connection_t* m_c;
    xcb_atom_t m_type = XCB_ATOM_NONE;
    quint32 m_sent = 0;
    quint32 m_seen = 0;
    QEventLoop* m_waiting = nullptr;
};

// One window that shows an island: its host and how the store's alert ends.
struct Shown {
    QWidget& window;
    IslandHost& host;
    std::function<void()> finishAlert;  // runs the store's alert timer to its end
};

// Everything an alert or the resting island draws lies in the canvas's top 300 points.
constexpr double drawnHeight = 300;

// A rectangle of the window in its device pixels.
QRect device(const QWidget& window, const QRect& logical)
{
    const double ratio = window.devicePixelRatioF();
    return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio, logical.height() * ratio)
        .toAlignedRect();
}

// Where the island's canvas may draw, in the window's logical pixels.
QRect drawnArea(const QWidget& window, const IslandHost& host)
{
    const QSizeF scene = host.view().sceneSize();
    const QRect canvas =
        host.toWidget(QRectF(0, 0, scene.width(), std::min(scene.height(), drawnHeight))).intersected(host.rect());
    return QRect(host.mapTo(&window, canvas.topLeft()), canvas.size()).intersected(window.rect());
}

// How frames reach the window: on time at 60 Hz, late (the frames between skipped) or merged (the
// changes of two frames painted together), as a busy machine delivers them. The pattern repeats;
// its length is prime, so that frames compared every fourth delivery meet each kind in turn.
struct Delivery {
    int frames;   // of 1/60 s since the delivery before
    bool merged;  // the frame before this one was drawn too, and painted with it
};
constexpr std::array<Delivery, 7> deliveries{
    {{1, false}, {3, false}, {1, false}, {2, true}, {1, false}, {5, false}, {3, true}}};

// Plays an alert in a window on a clock of the test's, its frames delivered as above, until the
// island is back at rest: at every fourth delivery (every eighth in a preview at pixel ratio 2)
// what the X server holds of the window equals
// what it holds after a whole repaint of the same instant, and so does the island at rest after
// the alert. Whatever the window's place, size, shape or kind: what is compared is the part of the
// window where the island's canvas may draw.
class Frames {
public:
    // Runs the alert now on screen to its end and the island back to rest; the first frame that
    // differs, described, or nothing.
    std::optional<QString> play(const Shown& shown)
    {
        auto* surface = qobject_cast<OrderArrivalSurface*>(shown.host.arrivalWidget());
        if (surface == nullptr || !surface->session())
            return u"no alert plays"_s;
        const OrderStyle style = surface->session()->style;
        int frame = 0;
        int delivery = 0;
        // The next delivery; every fourth one compared, in a preview at pixel ratio 2 every eighth
        // (each compare there is a whole repaint of four times the pixels, and the run at ratio 1
        // compares the instants between). Either count and the pattern's prime length meet every
        // kind of delivery in turn.
        const bool sparse = shown.window.devicePixelRatioF() > 1 && qobject_cast<IslandPanel*>(&shown.window) == nullptr;
        const int every = sparse ? 8 : 4;
        m_tilesAt = sparse ? 2 : 4;  // half a second in
        const auto next = [&](const QString& when) -> std::optional<QString> {
            const Delivery d = deliveries[std::size_t(delivery % int(deliveries.size()))];
            frame += d.frames;
            if (std::optional<QString> unsized = step(shown.host, d))
                return u"%1, frame %2 (%3): %4"_s.arg(id(style).toString(), QString::number(frame), when, *unsized);
            if (delivery++ % every != every - 1)
                return std::nullopt;
            if (std::optional<QString> difference = compare(shown.window, shown.host)) {
                return u"%1, frame %2 (%3, %4): %5"_s.arg(id(style).toString(), QString::number(frame), when,
                                                          describe(d), *difference);
            }
            return std::nullopt;
        };
        // The alert, to the end of its style's duration.
        while (surface->isAnimating()) {
            if (std::optional<QString> failed = next(u"%1 s"_s.arg(frame / 60.0, 0, 'f', 3)))
                return failed;
        }
        // The store ends it; the island springs back to rest.
        shown.finishAlert();
        if (std::optional<QString> unsized = settle(shown.window))
            return u"%1 coming to rest: %2"_s.arg(id(style).toString(), *unsized);
        for (int rest = 0; rest < 600 && shown.host.view().driver().running(); ++rest) {
            if (std::optional<QString> failed = next(u"coming to rest"_s))
                return failed;
        }
        if (shown.host.view().driver().running())
            return u"the island does not come to rest"_s;
        if (std::optional<QString> difference = compare(shown.window, shown.host))
            return u"%1 at rest: %2"_s.arg(id(style).toString(), *difference);
        return std::nullopt;
    }

private:
    static QString describe(const Delivery& d)
    {
        if (d.merged)
            return u"two frames merged"_s;
        return d.frames > 1 ? u"%1 frames late"_s.arg(d.frames - 1) : u"on time"_s;
    }

    // One delivery: the clock moved on by its frames, the arrival's frame and the island's
    // animations drawn at the last of them (and at the one before when merged), then everything
    // the window paints for them is on the X server; what went wrong, or nothing.
    std::optional<QString> step(IslandHost& host, const Delivery& d)
    {
        for (int i = 1; i <= d.frames; ++i) {
            m_clock.advance(1.0 / 60);
            if (i == d.frames || (d.merged && i == d.frames - 1)) {
                if (auto* surface = qobject_cast<OrderArrivalSurface*>(host.arrivalWidget()))
                    surface->tick();
                host.view().driver().tick();
            }
        }
        return settle(*host.window());
    }

    // Paints what is pending and waits until the X server has it, and a window manager has given
    // the window the size it asked for. Ends with what was posted painted: nothing the comparison
    // sees (an order's image that came meanwhile, say) waits for a later frame. Nothing, or what
    // did not come: what the window holds then is no frame of the island's to compare.
    std::optional<QString> settle(QWidget& window)
    {
        const auto paintPending = [] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            X11Probe::syncQt();
        };
        paintPending();
        paintPending();
        if (!m_caughtUp.wait(window))
            return u"Qt did not take in the X server's events within 30 s"_s;
        paintPending();
        const QSize asked = device(window, window.rect()).size();
        QSize given = m_x.rectOnScreen(window.winId()).size();
        if (given == asked)
            return std::nullopt;
        const bool resized = QTest::qWaitFor([&] {
            given = m_x.rectOnScreen(window.winId()).size();
            return given == asked;
        }, 30'000);
        if (!resized) {
            return u"the window is %1 x %2 device pixels on the X server, not the %3 x %4 it asked for"_s
                .arg(given.width()).arg(given.height()).arg(asked.width()).arg(asked.height());
        }
        paintPending();
        paintPending();
        return std::nullopt;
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
    // again, by the same painting path; at the comparison half a second into the alert (without
    // a compositor), also against the same painted again in tiles, each a paint of its own, of sizes that
    // nothing drawn keeps to: whatever part of the window a frame repaints, as late or merged
    // frames make any shape, its edges cut through what the island draws there.
    std::optional<QString> compare(QWidget& window, const IslandHost& host)
    {
        const QRect area = drawnArea(window, host);
        if (area.isEmpty())
            return u"the window shows nothing of the island"_s;
        const QRect pixels = device(window, area);
        const QImage shown = m_x.windowImage(window.winId(), pixels);
        repaintAll(window, area);
        const QImage full = m_x.windowImage(window.winId(), pixels);
        if (shown.isNull() || shown.size() != full.size())
            return u"the window's pixels cannot be read back"_s;
        if (std::optional<QString> difference = differs(shown, full, pixels.topLeft()))
            return difference;
        if (++m_compares != m_tilesAt || !m_tiles)
            return std::nullopt;
        // Tiles only where the island draws now (and a margin for what its edges smooth): a tile
        // of bare ground cuts through nothing, and each tile is a paint of the whole window's
        // widgets there (most of what a preview's row took at pixel ratio 2).
        const QRect drawn = host.drawnRect();
        const QRect island =
            QRect(host.mapTo(&window, drawn.topLeft()), drawn.size()).adjusted(-4, -4, 4, 4).intersected(area);
        for (int y = island.top(); y <= island.bottom(); y += 31) {
            for (int x = island.left(); x <= island.right(); x += 53)
                repaintAll(window, QRect(x, y, 53, 31).intersected(island));
        }
        const QImage tiled = m_x.windowImage(window.winId(), pixels);
        if (std::optional<QString> difference = differs(tiled, full, pixels.topLeft()))
            return u"painted again in tiles, "_s + *difference;
        return std::nullopt;
    }

    // The first pixel where `shown` is not `full` (read at `corner` of the window), described.
    static std::optional<QString> differs(const QImage& shown, const QImage& full, QPoint corner)
    {
        if (shown == full)
            return std::nullopt;
        const QPoint at = firstApart(shown, full);
        if (at.x() < 0)
            return std::nullopt;
        const QPoint pixel = at + corner;
        return u"device pixel (%1, %2) of the window is %3 where a whole repaint gives %4"_s.arg(pixel.x())
            .arg(pixel.y()).arg(shown.pixel(at), 8, 16, QChar(u'0')).arg(full.pixel(at), 8, 16, QChar(u'0'));
    }

    ManualSteadyClock m_clock;
    int m_compares = 0;
    int m_tilesAt = 4;  // the compare also painted in tiles
    // Painting in tiles is Qt's painting path alone, which no compositor changes: checked on the
    // X server without one, at each pixel ratio, and not again under one.
    const bool m_tiles = qEnvironmentVariableIsEmpty("TRELBO_DESKTOP");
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

// The windows that show an island.
enum class Host { island, settings, previewWindow };

QString name(Host host)
{
    switch (host) {
    case Host::island:
        return u"island window"_s;
    case Host::settings:
        return u"settings preview"_s;
    case Host::previewWindow:
        return u"preview window"_s;
    }
    return {};
}

// One of those windows with an alert of a style playing in it: the island's own window,
// translucent, with a live order of a store paired with the loopback fake; or, opaque, the
// settings' Alerts preview (the preview store's sample on its stage, in a window on the settings'
// ground) or the preview window (a sample of the same store, as when a test alert plays there).
class Scene {
public:
    Scene(Host host, OrderStyle style) : m_host(host), m_style(style) {}

    // The window shown and the alert started in it; false when either fails.
    bool play()
    {
        if (m_host == Host::island) {
            m_day = std::make_unique<PairedDay>(m_style);
            if (!m_day->connect())
                return false;
            m_panel = std::make_unique<IslandPanel>();
            m_day->hostIn(*m_panel, m_hit);
            m_window = m_panel.get();
            m_island = m_panel->host();
            if (!show())
                return false;
            return m_day->order();
        }
        m_rig = std::make_unique<storetest::Rig>(storetest::Rig::Kind::preview);
        m_rig->preferences.setFeatures(everyStyle());
        m_rig->preferences.setOrderStyle(m_style);
        m_rig->store->usePreviewSample();
        if (m_host == Host::settings) {
            m_settings = std::make_unique<QWidget>();
            m_settings->setPalette(DS::palette());
            m_settings->setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(m_settings.get());
            layout->setContentsMargins(32, 32, 32, 32);
            auto* stage = new PreviewStage(*m_rig->store, m_settings.get());
            layout->addWidget(stage);
            layout->addStretch(1);
            m_settings->resize(620, 320);
            m_window = m_settings.get();
            m_island = stage->island();
            if (!show())
                return false;
        } else {
            m_preview = std::make_unique<IslandPreviewWindow>();
            m_preview->show(*m_rig->store);
            m_window = m_preview->window();
            m_island = m_preview->island();
            if (!QTest::qWaitForWindowExposed(m_window))
                return false;
        }
        m_rig->store->replayPreview(false);
        return m_rig->store->activeAlert().has_value();
    }

    QWidget& window() { return *m_window; }
    IslandHost& island() { return *m_island; }

    // What the screen shows in `area` (device pixels of the screen) once a compositor has shown the
    // window as the X server holds it: the window's own pixels, a translucent window's blended over
    // what lay beneath it, and beside the window what lay beneath. Null when the window cannot be
    // read.
    QImage onScreen(const X11Probe& x, const QRect& area) const
    {
        const QRect at = x.rectOnScreen(m_window->winId());
        const QRect part = area & at;
        const QImage own = x.windowImage(m_window->winId(), part.translated(-at.topLeft()));
        if (own.isNull() || own.size() != part.size())
            return {};
        QImage screen = beneath(area);
        for (int y = 0; y < own.height(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(screen.scanLine(part.y() - area.y() + y)) + (part.x() - area.x());
            const auto* in = reinterpret_cast<const QRgb*>(own.constScanLine(y));
            for (int px = 0; px < own.width(); ++px) {
                const int keep = 255 - qAlpha(in[px]);
                out[px] = qRgb(qRed(in[px]) + qRed(out[px]) * keep / 255, qGreen(in[px]) + qGreen(out[px]) * keep / 255,
                               qBlue(in[px]) + qBlue(out[px]) * keep / 255);
            }
        }
        return screen;
    }

    // The screen in `area` as it was before the translucent window showed (black under the opaque
    // ones, which cover all of what is compared).
    QImage beneath(const QRect& area) const
    {
        if (m_beneath.isNull()) {
            QImage black(area.size(), QImage::Format_ARGB32);
            black.fill(Qt::black);
            return black;
        }
        return m_beneath.copy(area).convertToFormat(QImage::Format_ARGB32);
    }

    Shown shown()
    {
        return {*m_window, *m_island, [this] {
                    if (m_day)
                        m_day->h.advance(qint64(duration(m_style) * 1000) + 1);
                    else
                        m_rig->scheduler.advance(30s);
                }};
    }

private:
    // Shows the window, having read the screen beneath the translucent one.
    bool show()
    {
        if (m_host == Host::island) {
            const X11Probe x;
            m_beneath = x.image(QRect(QPoint(0, 0), x.rectOnScreen(x.root()).size()));
        }
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window);
    }

    Host m_host;
    OrderStyle m_style;
    std::unique_ptr<PairedDay> m_day;
    std::unique_ptr<storetest::Rig> m_rig;
    HitArea m_hit;
    std::unique_ptr<IslandPanel> m_panel;
    std::unique_ptr<QWidget> m_settings;
    std::unique_ptr<IslandPreviewWindow> m_preview;
    QWidget* m_window = nullptr;
    IslandHost* m_island = nullptr;
    QImage m_beneath;
};

// The screen under a compositor as the frames of an alert show, one after the other, while the
// island draws ever further out (the receipt's slip printing, the ticker's bar widening, the flood's
// card coming down): each frame is painted once the screen shows the one before it, and must show
// whole. mutter shows a window that has just grown with its new content at the old size for a
// frame of its own, the part beyond blank: the torn edge flat, the bar's end square. A capture
// taken then fails at once, though the screen catches up a frame later. (A frame may also show for
// one of the compositor's frames with a part painted later missing, as X11 shows any window's
// painting; that is no edge cut at the window's size and is not counted.)
class FramesOnScreen {
public:
    FramesOnScreen(const X11Probe& x, Scene& scene) : m_x(x), m_scene(scene) {}

    // Waits until the screen shows the frame the window holds now where the island draws; what
    // went wrong, or nothing. Fails at once on a capture that shows the frame cut at the window's
    // size before it, and when the screen does not show the frame within a bound.
    std::optional<QString> shown()
    {
        const QRect area = m_drawn | drawnOnScreen();
        if (area.isEmpty())
            return u"the island draws nothing on the screen"_s;
        QImage shot;
        QImage wanted;
        std::optional<QString> cut;
        const bool shows = QTest::qWaitFor([&] {
            shot = m_x.image(area).convertToFormat(QImage::Format_ARGB32);
            wanted = m_scene.onScreen(m_x, area);
            if (shot.isNull() || wanted.isNull())
                return false;
            if (firstApart(shot, wanted).x() < 0)
                return true;
            cut = cutEdge(area, shot, wanted);
            return cut.has_value();
        }, 20'000);
        if (cut)
            return cut;
        if (!shows) {
            if (shot.isNull() || wanted.isNull())
                return u"the screen or the window cannot be read back"_s;
            const QPoint at = firstApart(shot, wanted);
            return u"the screen does not show the frame within 20 s: device pixel (%1, %2) of the screen is %3 "
                   u"where the window holds %4"_s.arg(area.x() + at.x()).arg(area.y() + at.y())
                .arg(shot.pixel(at), 8, 16, QChar(u'0')).arg(wanted.pixel(at), 8, 16, QChar(u'0'));
        }
        m_stillFor = area == m_drawn ? m_stillFor + 1 : 0;
        m_drawn = area;
        m_shown = shot;
        m_window = m_x.rectOnScreen(m_scene.window().winId());
        return std::nullopt;
    }

    // The island has drawn nothing further out for half a second of frames: its edges have
    // stopped growing.
    bool grown() const { return m_stillFor >= 30; }

private:
    // What the island draws now, in device pixels of the screen.
    QRect drawnOnScreen() const
    {
        IslandHost& island = m_scene.island();
        const QRect drawn = island.drawnRect();
        const QRect screen = m_x.rectOnScreen(m_x.root());
        return device(*island.window(), QRect(island.mapToGlobal(drawn.topLeft()), drawn.size())) & screen;
    }

    // A capture that shows the new frame (it differs from the last frame shown where that was
    // drawn) while beyond the window's size before it, where the window holds something now, the
    // screen shows what lay beneath: described, or nothing.
    std::optional<QString> cutEdge(const QRect& area, const QImage& shot, const QImage& wanted) const
    {
        if (m_shown.isNull())
            return std::nullopt;
        if (firstApart(shot.copy(m_drawn.translated(-area.topLeft())), m_shown).x() < 0)
            return std::nullopt;  // still the frame before
        const QRect before = m_window.translated(-area.topLeft());
        const QImage under = m_scene.beneath(area);
        const auto apart = [](QRgb a, QRgb b) {
            return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        };
        int blank = 0;
        QPoint first;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                if (before.contains(x, y))
                    continue;
                // Twice the tolerance: a pixel the screen shows within it of the window's is not
                // within it of what lay beneath.
                const QRgb ground = under.pixel(x, y);
                if (apart(wanted.pixel(x, y), ground) > 2 * tolerance && apart(shot.pixel(x, y), ground) <= tolerance) {
                    if (blank++ == 0)
                        first = {x, y};
                }
            }
        }
        if (blank == 0)
            return std::nullopt;
        const QRect old = m_window;
        return u"the screen shows the frame cut at the window's size before it (%1 %2 %3 %4): %5 pixels beyond "
               u"are blank where the window holds the frame, the first at device pixel (%6, %7), %8 where the "
               u"window holds %9"_s.arg(old.x()).arg(old.y()).arg(old.width()).arg(old.height()).arg(blank)
            .arg(area.x() + first.x()).arg(area.y() + first.y())
            .arg(shot.pixel(first), 8, 16, QChar(u'0')).arg(wanted.pixel(first), 8, 16, QChar(u'0'));
    }

    const X11Probe& m_x;
    Scene& m_scene;
    QRect m_drawn;   // screen device pixels: all the island drew up to the last frame shown
    QImage m_shown;  // the screen there as it showed that frame
    QRect m_window;  // screen device pixels: the window then
    int m_stillFor = 0;  // frames shown since the island last drew further out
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

    // Every style in the island's own window (a pill display, the canvas at scale 1) and in one of
    // the two previews (a notch, the canvas scaled), taken in turn: the previews draw the island
    // alike, in opaque windows at scales of their own.
    void repaintsEqualWholeRepaints_data()
    {
        QTest::addColumn<Host>("host");
        QTest::addColumn<OrderStyle>("style");
        int i = 0;
        for (const OrderStyle style : allCases<OrderStyle>()) {
            for (const Host host : {Host::island, i++ % 2 == 0 ? Host::settings : Host::previewWindow})
                QTest::addRow("%s: %s", qPrintable(name(host)), qPrintable(id(style).toString())) << host << style;
        }
    }
    void repaintsEqualWholeRepaints()
    {
        QFETCH(Host, host);
        QFETCH(OrderStyle, style);
        Frames frames;
        Scene scene(host, style);
        QVERIFY(scene.play());
        const std::optional<QString> failed = frames.play(scene.shown());
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    }

    // Under a compositing window manager, what the screen shows: frames come faster than the
    // compositor repairs the window, as on a loaded machine, and once the alert holds still the
    // screen shows the window's own pixels (over what lies beneath it, in the translucent island
    // window). The styles whose last frames repaint only inside what the frames before them did:
    // the slip fed back in, the chip gone, the block cleared; in the previews also the flood's and
    // the glow's card edge sliding back up. Then, frame by frame, the styles whose island draws
    // ever further out as they start (the slip printing, the ticker's bar widening, the flood's card
    // coming down): every frame shows whole on the screen, its new edge with it.
    void theScreenUnderACompositor_data()
    {
        QTest::addColumn<Host>("host");
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<bool>("frameByFrame");
        const auto add = [](Host host, std::initializer_list<OrderStyle> styles, bool frameByFrame = false) {
            for (const OrderStyle style : styles) {
                QTest::addRow("%s: %s%s", qPrintable(name(host)), qPrintable(id(style).toString()),
                              frameByFrame ? ", frame by frame" : "")
                    << host << style << frameByFrame;
            }
        };
        add(Host::island, {OrderStyle::receipt, OrderStyle::tally, OrderStyle::swipe});
        for (const Host host : {Host::settings, Host::previewWindow})
            add(host, {OrderStyle::flood, OrderStyle::glow, OrderStyle::receipt, OrderStyle::tally, OrderStyle::swipe});
        add(Host::island, {OrderStyle::receipt, OrderStyle::ticker, OrderStyle::flood}, true);
    }
    void theScreenUnderACompositor()
    {
        QFETCH(Host, host);
        QFETCH(OrderStyle, style);
        QFETCH(bool, frameByFrame);
        if (qEnvironmentVariableIsEmpty("TRELBO_DESKTOP"))
            QSKIP("the screen equals the window's pixels without a compositor");
        ManualSteadyClock clock;
        X11Probe x;
        Scene scene(host, style);
        QVERIFY(scene.play());
        QWidget& window = scene.window();
        IslandHost& island = scene.island();
        auto* surface = qobject_cast<OrderArrivalSurface*>(island.arrivalWidget());
        QVERIFY(surface != nullptr);
        // Frame by frame while the island's edges grow, then on as fast as the rows before.
        FramesOnScreen frames(x, scene);
        bool watching = frameByFrame;
        if (watching) {
            const std::optional<QString> failed = frames.shown();
            QVERIFY2(!failed, qPrintable(u"as the alert starts: "_s + failed.value_or(QString())));
        }
        for (int frame = 1; surface->isAnimating(); ++frame) {
            clock.advance(1.0 / 60);
            surface->tick();
            island.view().driver().tick();
            QCoreApplication::processEvents();
            if (!watching)
                continue;
            QCoreApplication::sendPostedEvents();
            const std::optional<QString> failed = frames.shown();
            QVERIFY2(!failed, qPrintable(u"frame %1 (%2 s): %3"_s.arg(frame).arg(frame / 60.0, 0, 'f', 3)
                                             .arg(failed.value_or(QString()))));
            watching = !frames.grown();
        }
        QCoreApplication::sendPostedEvents();
        QImage shown;
        QImage wanted;
        const bool caughtUp = QTest::qWaitFor([&] {
            const QRect onScreen =
                device(window, drawnArea(window, island)).translated(x.rectOnScreen(window.winId()).topLeft());
            shown = x.image(onScreen).convertToFormat(QImage::Format_ARGB32);
            wanted = scene.onScreen(x, onScreen);
            return !shown.isNull() && !wanted.isNull() && firstApart(shown, wanted).x() < 0;
        }, 20'000);
        if (!caughtUp && !shown.isNull() && !wanted.isNull()) {
            const QPoint at = firstApart(shown, wanted);
            QFAIL(qPrintable(u"device pixel (%1, %2) of the island's part of the window shows %3 on the screen "
                             u"where the window holds %4"_s.arg(at.x()).arg(at.y())
                                 .arg(shown.pixel(at), 8, 16, QChar(u'0')).arg(wanted.pixel(at), 8, 16, QChar(u'0'))));
        }
        QVERIFY(caughtUp);
    }

private:
    Compositor m_compositor;
};

QTEST_MAIN(WindowPixels)
#include "tst_window_pixels.moc"
