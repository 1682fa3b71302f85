#include "arrival/surface/order_arrival_surface.h"
#include "island/island_host.h"
#include "island_fixture.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "support/widget_image.h"
#include "visual/fonts.h"

#include <QAccessible>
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

    explicit Hosted(NotchGeometry notch = NotchGeometry::pill(), double scale = 1, QSizeF scene = canvasSize,
                    std::function<void(IslandInputs&)> amend = {})
    {
        rig.store->usePreviewSample();
        IslandHost::Options options;
        options.sceneSize = scene;
        options.scale = scale;
        options.motion = &motion;
        options.amend = std::move(amend);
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
    void init() { test::failOnPaintingWarnings(); }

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

    // Assistive technologies read the island's parts as the host's children: the count and the
    // total (one element named by the text it shows), and while hovered the dashboard's, with the
    // settings button pressable, today's sales as one element and each order row as one element.
    // During an alert the idle island is hidden from them: only the arrival is read.
    void accessibilityTree()
    {
        Hosted h(NotchGeometry{185, 32, false}, 1, canvasSize,
                 [](IslandInputs& in) { in.lastFive = listedOrders(3, in.now.toMSecsSinceEpoch()); });
        QVERIFY(h.show());
        QAccessibleInterface* island = QAccessible::queryAccessibleInterface(h.host);
        QCOMPARE(island->text(QAccessible::Name), u"6 orders, €2,068.40"_s);
        const auto children = [island] {
            QList<QAccessibleInterface*> all;
            for (int i = 0; i < island->childCount(); ++i) {
                QAccessibleInterface* child = island->child(i);
                // Each child is there, knows its place and its parent.
                if (!child || !child->isValid() || island->indexOfChild(child) != i || child->parent() != island)
                    qFatal("child %d of %d is not in its place", i, island->childCount());
                all.append(child);
            }
            return all;
        };
        const auto named = [&children](const QString& name) -> QAccessibleInterface* {
            for (QAccessibleInterface* child : children()) {
                if (child->text(QAccessible::Name) == name)
                    return child;
            }
            return nullptr;
        };
        QAccessibleInterface* arrival = QAccessible::queryAccessibleInterface(h.host->arrivalWidget());

        // At rest: the count, the short total, then the arrival (hidden).
        QList<QAccessibleInterface*> rest = children();
        QCOMPARE(rest.size(), 3);
        QCOMPARE(rest[0]->text(QAccessible::Name), u"6"_s);
        QCOMPARE(rest[1]->text(QAccessible::Name), u"€2,068"_s);
        QCOMPARE(rest[1]->role(), QAccessible::StaticText);
        QCOMPARE(rest[1]->childCount(), 0);
        QCOMPARE(rest[2], arrival);

        h.store().setHovering(true);
        QAccessibleInterface* total = named(u"€2,068.40"_s);
        QVERIFY(total && total->childCount() == 0);
        QVERIFY(named(u"orders"_s));
        QAccessibleInterface* settings = named(u"Settings"_s);
        QVERIFY(settings);
        QCOMPARE(settings->role(), QAccessible::Button);
        QVERIFY(settings->rect().contains(h.host->mapToGlobal(h.at(h.gear().center()))));
        QCOMPARE(settings->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        settings->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.settingsOpened, 1);
        QAccessibleInterface* sales = named(u"Today’s sales, €2,068.40"_s);
        QVERIFY(sales && sales->childCount() == 0 && !sales->actionInterface());
        int rows = 0;
        for (QAccessibleInterface* child : children()) {
            if (child->text(QAccessible::Name).startsWith(u"Order received, €"_s)) {
                ++rows;
                QCOMPARE(child->childCount(), 0);
            }
        }
        QCOMPARE(rows, 3);

        // An alert: the arrival alone; the parts asked for before are gone with the idle island.
        h.store().testAlert();
        QCOMPARE(children(), QList<QAccessibleInterface*>{arrival});
        QVERIFY(!settings->isValid());
        QCOMPARE(arrival->text(QAccessible::Name), u"Dismiss alert, €129.00, Sample order"_s);
        h.store().finishAlert();
        QVERIFY(named(u"Settings"_s));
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
