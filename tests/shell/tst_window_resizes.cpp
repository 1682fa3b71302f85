#include "arrival/surface/order_arrival_surface.h"
#include "island/animation_driver.h"
#include "island/island_host.h"
#include "island/island_panel.h"
#include "paired_day.h"
#include "platform/clock.h"
#include "support/image_probe.h"
#include "support/x11_probe.h"
#include "visual/fonts.h"

#include <QBackingStore>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;
using test::X11Probe;

namespace {

// The window's changes of size, as Qt tells them to it.
class Resizes final : public QObject {
public:
    explicit Resizes(QWidget& window) { window.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

QRect device(const QRect& logical, double ratio)
{
    return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio, logical.height() * ratio)
        .toAlignedRect();
}

// The island's window on the first display, hosting a paired store's island, shown.
struct Stage {
    ManualSteadyClock clock;
    PairedDay day;
    HitArea hit;
    IslandPanel panel;

    explicit Stage(OrderStyle style) : day(style) {}

    bool show()
    {
        if (!day.connect())
            return false;
        day.hostIn(panel, hit);
        panel.show();
        return QTest::qWaitForWindowExposed(&panel);
    }

    IslandHost& host() { return *panel.host(); }
    OrderArrivalSurface* surface() { return qobject_cast<OrderArrivalSurface*>(host().arrivalWidget()); }

    // One 60 Hz frame later, painted and sent to the X server. Before it paints, what it draws
    // lies within the window: false when it does not.
    bool step()
    {
        clock.advance(1.0 / 60);
        if (OrderArrivalSurface* arrival = surface())
            arrival->tick();
        host().view().driver().tick();
        const QRect drawn = host().drawnRect();
        const QRect placed = panel.placement().window().translated(-panel.geometry().topLeft());
        const bool within = panel.rect().contains(QRect(host().mapTo(&panel, drawn.topLeft()), drawn.size()) & placed);
        QCoreApplication::sendPostedEvents();
        X11Probe::syncQt();
        return within;
    }

    // Frames until the island's animations have ended (bounded): false when a frame drew beyond
    // the window or they did not end.
    bool toRest()
    {
        for (int frame = 0; frame < 600; ++frame) {
            if (!host().view().driver().running())
                return true;
            if (!step())
                return false;
        }
        return false;
    }

    // The live order's alert, every frame to its end and the island back to rest. `atFrame` looks
    // at every frame of the alert once it is on the X server; false when a frame drew beyond the
    // window.
    bool playOrder(const std::function<void()>& atFrame = {})
    {
        if (!day.order() || surface() == nullptr)
            return false;
        const OrderStyle style = surface()->session()->style;
        while (surface()->isAnimating()) {
            if (!step())
                return false;
            if (atFrame)
                atFrame();
        }
        day.h.advance(qint64(duration(style) * 1000) + 1);
        return toRest();
    }
};

} // namespace

class WindowResizes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(IslandPanel::supported());
        QVERIFY(X11Probe().connected());
        FontKit::registerFonts();
    }

    // An alert grows the window once, before its first frame, to all that its frames draw and
    // take, and it shrinks once at rest; all along only the clickable part takes the pointer.
    void anAlertResizesTheWindowTwice_data()
    {
        QTest::addColumn<OrderStyle>("style");
        for (const OrderStyle style : allCases<OrderStyle>())
            QTest::newRow(qPrintable(id(style).toString())) << style;
    }
    void anAlertResizesTheWindowTwice()
    {
        QFETCH(OrderStyle, style);
        Stage stage(style);
        QVERIFY(stage.show());
        X11Probe server;
        const QRect atRest = stage.panel.geometry();
        Resizes resizes(stage.panel);
        std::optional<QString> takesMore;
        QVERIFY2(stage.playOrder([&] {
            const QList<QRect> input = server.shape(stage.panel.winId(), XCB_SHAPE_SK_INPUT);
            const QRect window = device(stage.panel.rect(), stage.panel.devicePixelRatioF());
            if (!takesMore && (input != QList<QRect>{stage.panel.deviceInputRect()})) {
                QStringList rects;
                for (const QRect& r : input)
                    rects << u"%1 %2 %3 %4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
                const QRect applied = stage.panel.deviceInputRect();
                takesMore = u"input shape (%1) against the clickable part %2 %3 %4 %5 in the window 0 0 %6 %7"_s
                                .arg(rects.join(u", "_s)).arg(applied.x()).arg(applied.y()).arg(applied.width())
                                .arg(applied.height()).arg(window.width()).arg(window.height());
            }
        }), "a frame drew beyond the window");
        QVERIFY2(!takesMore, qPrintable(takesMore.value_or(QString())));
        QVERIFY2(resizes.count <= 2, qPrintable(u"%1 changes of size"_s.arg(resizes.count)));
        QCOMPARE(stage.panel.geometry(), atRest);
    }

    // The dashboard opening and closing: grown once, shrunk once.
    void aHoverResizesTheWindowTwice()
    {
        Stage stage(OrderStyle::glow);
        QVERIFY(stage.show());
        const QRect atRest = stage.panel.geometry();
        Resizes resizes(stage.panel);
        stage.day.store().setHovering(true);
        QVERIFY(stage.toRest());
        QVERIFY(stage.panel.geometry().height() > atRest.height());
        stage.day.store().setHovering(false);
        QVERIFY(stage.toRest());
        QVERIFY2(resizes.count <= 2, qPrintable(u"%1 changes of size"_s.arg(resizes.count)));
        QCOMPARE(stage.panel.geometry(), atRest);
    }

    // Without a compositing manager the window shows no alpha: what the screen shows of it is
    // its bounding shape. What an alert draws opaque beyond the clickable part (the receipt's
    // slip, the tally's chip) shows on the screen as the window holds it.
    void withoutACompositorTheScreenShowsWhatAnAlertDraws_data()
    {
        QTest::addColumn<OrderStyle>("style");
        QTest::newRow("receipt") << OrderStyle::receipt;
        QTest::newRow("tally") << OrderStyle::tally;
    }
    void withoutACompositorTheScreenShowsWhatAnAlertDraws()
    {
        QFETCH(OrderStyle, style);
        Stage stage(style);
        QVERIFY(stage.show());
        X11Probe server;
        QVERIFY(server.selectionOwner("_NET_WM_CM_S0") == XCB_WINDOW_NONE);
        int frame = 0;
        int seen = 0;
        std::optional<QString> failed;
        QVERIFY(stage.playOrder([&] {
            if (failed || ++frame % 8 != 0)
                return;
            QPaintDevice* store = stage.panel.backingStore()->paintDevice();
            if (store == nullptr || store->devType() != QInternal::Image) {
                failed = u"the window's backing store is no image"_s;
                return;
            }
            const auto& window = *static_cast<const QImage*>(store);
            const double ratio = stage.panel.devicePixelRatioF();
            const QRect onScreen = device(stage.panel.geometry(), ratio);
            const QRect clickable = stage.panel.deviceInputRect();
            // The window's opaque pixels beside its clickable part.
            std::vector<QPoint> opaque;
            for (int y = 0; y < std::min(window.height(), onScreen.height()); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(window.constScanLine(y));
                for (int x = 0; x < std::min(window.width(), onScreen.width()); ++x) {
                    if (qAlpha(line[x]) == 255 && !clickable.contains(x, y))
                        opaque.emplace_back(x, y);
                }
            }
            if (opaque.empty())
                return;
            ++seen;
            QImage screen;
            QPoint wrong;
            const bool shown = QTest::qWaitFor([&] {
                screen = server.image(onScreen);
                if (screen.isNull())
                    return false;
                for (const QPoint& at : opaque) {
                    const QRgb a = window.pixel(at);
                    const QRgb b = screen.pixel(at);
                    if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                        || std::abs(qBlue(a) - qBlue(b)) > 2) {
                        wrong = at;
                        return false;
                    }
                }
                return true;
            }, 5'000);
            if (!shown) {
                failed = u"frame %1: device pixel (%2, %3) of the window is %4, the screen shows %5 (%6 opaque pixels beside the clickable part)"_s
                             .arg(frame).arg(wrong.x()).arg(wrong.y())
                             .arg(window.pixel(wrong), 8, 16, QChar(u'0'))
                             .arg(screen.isNull() ? 0 : screen.pixel(wrong), 8, 16, QChar(u'0'))
                             .arg(opaque.size());
            }
        }));
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
        QVERIFY2(seen > 0, "the alert drew nothing opaque beside the clickable part");
    }
};

QTEST_MAIN(WindowResizes)
#include "tst_window_resizes.moc"
