/*
 * Drives the order arrival surface through synthetic events and hand-moved clocks, and checks the
 * frame timer, hit testing, keyboard and accessible presses, and the view that feeds the surface.
 * Most tests build a rig, hand the surface an ArrivalInputs value through configure, move time
 * forward, and call tick themselves instead of waiting for the timer. Open requests come back
 * through the onOpen callback, which the tests count. The last test works one level up: it updates
 * an OrderArrivalView and answers its image request by hand.
 */
#include "arrival_fixture.h"

#include "arrival/surface/order_arrival_view.h"
#include "model/media/thumbs.h"
#include "support/paint_warnings.h"
#include "visual/fonts.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

using namespace trelbo;
using namespace trelbo::test;

namespace {

// Sends a press of `button` at a point in canvas points; true when the surface took it.
bool press(OrderArrivalSurface& surface, QPointF at, Qt::MouseButton button = Qt::LeftButton, double scale = 1)
{
    // Canvas points become widget pixels here, so callers pass hitRect coordinates unscaled: at
    // scale 0.5, the point (360, 18) is sent as (180, 9).
    QMouseEvent event(QEvent::MouseButtonPress, at * scale, surface.mapToGlobal(at * scale), button, button, {});
    // The event starts out accepted, so a false result means that handling it explicitly ignored
    // the press.
    event.setAccepted(true);
    QCoreApplication::sendEvent(&surface, &event);
    return event.isAccepted();
}

void key(OrderArrivalSurface& surface, int code, const QString& text, Qt::KeyboardModifiers modifiers = {})
{
    // The event goes straight to the surface, so it needs neither keyboard focus nor a shown
    // window.
    QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
    QCoreApplication::sendEvent(&surface, &event);
}

// Fetches nothing by itself: the test answers each request.
class ManualFetcher final : public ImageFetcher {
public:
    // Each entry keeps the completion callback; calling its second member with image bytes
    // finishes that request at a moment the test picks.
    QList<std::pair<QUrl, Done>> requests;
    void fetch(const QUrl& url, QObject*, Done done) override { requests.append({url, std::move(done)}); }
};


} // namespace

// Qt Test runs initTestCase once, then init before each test function and each data row. A slot
// named with the suffix _data supplies the rows for the slot of the same name without it.
class ArrivalDriver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase() { FontKit::registerFonts(); }

    // The frame timer runs only while an alert plays in a shown window, at the screen's rate; the
    // last frame stays once the style's time is up.
    void frameTimer()
    {
        SurfaceRig rig;
        const ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::tally, rig.wall.now()));
        rig.surface.configure(inputs);
        QVERIFY(!rig.surface.isAnimating());  // the host is not shown yet
        rig.host.show();
        QVERIFY(rig.surface.isAnimating());
        // 1000 / 60 is 16.67 ms, cut down to whole milliseconds.
        QCOMPARE(rig.surface.frameInterval(), 16);  // 60 Hz

        // Stops 0.01 s short of the style's duration; the later step of 0.02 s lands 0.01 s past
        // it, so the two ticks bracket the end.
        rig.advance(duration(OrderStyle::tally) - 0.01);
        rig.surface.tick();
        QVERIFY(rig.surface.isAnimating());
        rig.advance(0.02);
        rig.surface.tick();
        QVERIFY(!rig.surface.isAnimating());
        const QRectF last = rig.surface.hitRect();
        QVERIFY(rig.surface.isVisible());

        // The same alert handed over again after its end draws one frame and stops.
        rig.surface.configure(inputs);
        // The timer restarts even for a finished alert, and the next tick finds its time used up
        // and stops it.
        QVERIFY(rig.surface.isAnimating());
        rig.surface.tick();
        QVERIFY(!rig.surface.isAnimating());
        QCOMPARE(rig.surface.hitRect(), last);

        // Hiding the window stops a running timer; showing it again starts it.
        rig.advance(1);
        // A fresh alert starting now still has time to run, so the timer state below depends on
        // the window's visibility and not on an expired animation.
        rig.surface.configure(inputsFor(alertOf(OrderStyle::glowRich, rig.wall.now(), u"test-2"_s)));
        QVERIFY(rig.surface.isAnimating());
        rig.host.hide();
        QVERIFY(!rig.surface.isAnimating());
        rig.host.show();
        QVERIFY(rig.surface.isAnimating());

        // Moved into a window that is not shown: the timer stops.
        {
            QWidget elsewhere;
            rig.surface.setParent(&elsewhere);
            QVERIFY(!rig.surface.isAnimating());
            // The surface must go back before the block ends: a QWidget deletes its children when
            // destroyed, and this one belongs to the rig.
            rig.surface.setParent(&rig.host);
        }

        // No alert: no timer.
        rig.surface.configure(inputsFor(std::nullopt));
        QVERIFY(!rig.surface.isAnimating());
    }

    // A tick draws the frame of the clock's instant, however late it comes, and the window paints
    // what it changed.
    void ticksFollowTheClock()
    {
        SurfaceRig rig;
        rig.host.show();
        rig.surface.configure(inputsFor(alertOf(OrderStyle::floodRich, rig.wall.now())));
        rig.advance(0.7);
        rig.surface.tick();
        const IslandPose late = rig.surface.lastPose();
        // Rendering the elapsed time directly must give the same pose as the single late tick,
        // which shows that the pose depends on elapsed time and not on how many frames came
        // before.
        rig.surface.render(rig.media - rig.surface.startTime());
        QCOMPARE(rig.surface.lastPose(), late);
        // qWaitFor runs the event loop, which lets the queued paint happen and empty the pending
        // region.
        QVERIFY(QTest::qWaitFor([&] { return rig.surface.pendingRegion().isEmpty(); }));  // painted
    }

    void clicks_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<int>("button");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("opened");
        QTest::newRow("inside") << true << true << int(Qt::LeftButton) << 1.0 << true << 1;
        QTest::newRow("inside, scaled preview") << true << true << int(Qt::LeftButton) << 0.5 << true << 1;
        QTest::newRow("outside") << true << false << int(Qt::LeftButton) << 1.0 << false << 0;
        QTest::newRow("right button") << true << true << int(Qt::RightButton) << 1.0 << false << 0;
        // The idle rectangle still takes the press, but nothing is opened.
        QTest::newRow("no alert") << false << true << int(Qt::LeftButton) << 1.0 << true << 0;
    }

    void clicks()
    {
        QFETCH(bool, alert);
        QFETCH(bool, inside);
        QFETCH(int, button);
        QFETCH(double, scale);
        SurfaceRig rig;
        int opened = 0;
        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::glowRich, rig.wall.now()));
        inputs.onOpen = [&] { ++opened; };
        inputs.scale = scale;
        rig.play(inputs, 1.0);
        rig.surface.tick();
        const QRectF hit = rig.surface.hitRect();
        // The widget shrinks with the scale, rounded up to whole pixels: 720 by 760 at scale 0.5
        // gives 360 by 380.
        QCOMPARE(rig.surface.size(), QSize(int(std::ceil(720 * scale)), int(std::ceil(760 * scale))));
        if (!alert) {
            inputs.session.reset();
            rig.surface.configure(inputs);  // the idle rectangle
        }
        // The inside point reads hitRect again because dropping the session changes the rectangle;
        // the outside point lies 5 canvas points beyond the alert's bottom right corner.
        const QPointF at = inside ? QPointF(rig.surface.hitRect().center()) : QPointF(hit.right() + 5, hit.bottom() + 5);
        QTEST(press(rig.surface, at, Qt::MouseButton(button), scale), "taken");
        QTEST(opened, "opened");
    }

    void keys_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("opened");
        // Each key gets a row with and without an alert, and the expected count is the same in
        // both: unlike a click, Return or space calls onOpen even when idle.
        for (const bool alert : {true, false}) {
            const char* tail = alert ? "" : ", no alert";
            QTest::addRow("Return%s", tail) << alert << int(Qt::Key_Return) << u"\r"_s << 0 << 1;
            QTest::addRow("space%s", tail) << alert << int(Qt::Key_Space) << u" "_s << 0 << 1;
            QTest::addRow("a letter%s", tail) << alert << int(Qt::Key_A) << u"a"_s << 0 << 0;
            // Keypad Enter carries the same text as Return but another key code, so a match on the
            // text alone would fail this row.
            QTest::addRow("keypad Enter%s", tail) << alert << int(Qt::Key_Enter) << u"\r"_s << int(Qt::KeypadModifier) << 0;
        }
    }

    void keys()
    {
        QFETCH(bool, alert);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        SurfaceRig rig;
        int opened = 0;
        ArrivalInputs inputs = inputsFor(alert ? std::optional(alertOf(OrderStyle::receipt, rig.wall.now())) : std::nullopt);
        inputs.onOpen = [&] { ++opened; };
        rig.surface.configure(inputs);
        QCOMPARE(rig.surface.focusPolicy(), Qt::StrongFocus);
        key(rig.surface, code, text, Qt::KeyboardModifiers(modifiers));
        QTEST(opened, "opened");
    }

    void accessibility()
    {
        SurfaceRig rig;
        rig.host.show();
        int opened = 0;
        // The same interface pointer is used before, during and after the alert, so its name and
        // state have to follow the surface's current inputs.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&rig.surface);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        // Without an alert the button is reported invisible, although its host window is shown.
        QVERIFY(button->state().invisible);
        QVERIFY(button->actionInterface());
        QCOMPARE(button->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

        ArrivalInputs inputs = inputsFor(alertOf(OrderStyle::tickerRich, rig.wall.now()));
        inputs.actionLabel = u"Dismiss alert"_s;
        inputs.onOpen = [&] { ++opened; };
        rig.surface.configure(inputs);
        // The accessible name joins the action label, the amount and the order's title with
        // commas.
        QCOMPARE(button->text(QAccessible::Name), u"Dismiss alert, €129.00, Sample order"_s);
        QVERIFY(!button->state().invisible);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened, 1);
        QVERIFY(rig.surface.performPress());

        inputs.session.reset();
        rig.surface.configure(inputs);
        QVERIFY(button->state().invisible);
        QVERIFY(!rig.surface.performPress());
        // The accessible action and the first performPress account for the two; the refused press
        // adds none.
        QCOMPARE(opened, 2);
    }

    // The view hands the surface each update of the island, with the order's image once the
    // image cache holds it, and stops it when taken down.
    void view()
    {
        ManualClock wall;
        double media = 1000;
        auto fetcher = std::make_unique<ManualFetcher>();
        // Taken before ownership moves into Thumbs, so the test can still reach the requests.
        ManualFetcher& requests = *fetcher;
        Thumbs thumbs(std::move(fetcher));
        QWidget host;
        host.resize(720, 760);
        host.show();
        auto view = std::make_unique<OrderArrivalView>(&host, thumbs, [&] { return media; }, std::nullopt);
        // A QPointer turns null when its object is deleted, which the end of the test relies on.
        QPointer<OrderArrivalSurface> surface = view->surface();
        QCOMPARE(surface->parentWidget(), &host);
        QCOMPARE(surface->pos(), QPoint(0, 0));

        QList<QRectF> reported;
        ArrivalInputs idle = inputsFor(std::nullopt);
        idle.onGeometry = [&](const QRectF& r) { reported.append(r); };
        view->update(idle);
        view->update(idle);
        // Repeated idle updates report no geometry, as no alert has been shown yet.
        QVERIFY(reported.isEmpty());
        QVERIFY(surface->isHidden());

        OrderAlert alert = alertOf(OrderStyle::floodRich, wall.now());
        const QUrl url(u"https://cdn.example.com/board.png"_s);
        alert.order.imageURL = url;
        // The copy keeps the onGeometry callback, so rectangles reported during play also land in
        // the list.
        ArrivalInputs playing = idle;
        playing.session = alert;
        view->update(playing);
        QVERIFY(surface->isVisible());
        QVERIFY(surface->isAnimating());
        const QImage placeholder = layer(*surface, u"thumb").contents();

        // The image arrives for the same alert: the thumbnails take it, the clock runs on.
        media += 0.5;
        // Media time has moved from 1000 to 1000.5 by now, so a restart caused by the image would
        // show as a changed start time.
        const double started = surface->startTime();
        thumbs.load(url);
        QCOMPARE(requests.requests.size(), 1);
        requests.requests[0].second(pngOf(Qt::magenta, 4));
        QVERIFY(thumbs.images().contains(url));
        // Equal cache keys mean the layer shares the cached image's data, not merely equal pixels.
        // No view update is made here, so the arrival alone has to refresh the layer.
        QCOMPARE(layer(*surface, u"thumb").contents().cacheKey(), thumbs.images().value(url).cacheKey());
        QVERIFY(layer(*surface, u"thumb").contents().cacheKey() != placeholder.cacheKey());
        QCOMPARE(surface->startTime(), started);

        // The alert ends: hidden, the idle island's rectangle told once.
        reported.clear();
        view->update(idle);
        // The idle island is centred on the 720-wide canvas: 184 + 352 + 184 = 720.
        QCOMPARE(reported, QList<QRectF>{QRectF(184, 0, 352, 36)});
        QVERIFY(surface->isHidden());
        QVERIFY(!surface->isAnimating());

        // Taken down mid-alert: the timer stops with the surface.
        view->update(playing);
        QVERIFY(surface->isAnimating());
        // Destroying the view must delete the surface as well, even though its parent, the host,
        // lives on.
        view.reset();
        QVERIFY(surface.isNull());
    }
};

// Because the Q_OBJECT class is defined in a source file, the moc output has to be included after
// it.
QTEST_MAIN(ArrivalDriver)
#include "tst_arrival_driver.moc"
