/*
 * Checks the island preview window in three ways: how it is opened and closed, how its button runs
 * a test order, and which colours it paints. Each test builds its own store rig and preview and
 * passes the store to show(). The first show() also makes the window, so the tests ask for the
 * window, button and island only after it.
 */
#include "app/controls/trelbo_button.h"
#include "app/shell/island_preview_window.h"
#include "island/island_host.h"
#include "store/store_rig.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "support/widget_image.h"
#include "visual/design_tokens.h"

#include <QApplication>
#include <QTest>

using namespace trelbo;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class IslandPreviewWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls init() before each test function, so the painting check is set up anew every
    // time.
    void init() { test::failOnPaintingWarnings(); }

    void oneWindowTitledForItsEdition()
    {
        storetest::Rig rig;
        AppEnvironment staging;
        staging.staging = true;
        IslandPreviewWindow preview(staging);
        QVERIFY(preview.window() == nullptr);
        preview.show(*rig.store);
        QWidget* window = preview.window();
        QVERIFY(window != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), u"Trelbo Staging · Island preview"_s);
        QCOMPARE(window->size(), QSize(620, 580));
        // Equal limits are what keep the user from resizing the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));

        // Closing only hides it; the next show brings back the same window.
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        storetest::Rig other;
        // A different store is passed here, so the window must not depend on the one it was first
        // shown with.
        preview.show(*other.store);
        QCOMPARE(preview.window(), window);
        QVERIFY(window->isVisible());

        // close() does what the window's own close does; before the first show it has nothing to do.
        preview.close();
        QVERIFY(!window->isVisible());
        QCOMPARE(preview.window(), window);
        IslandPreviewWindow unseen;
        unseen.close();
        QVERIFY(unseen.window() == nullptr);
    }

    void theButtonPlaysOneTestOrder()
    {
        storetest::Rig rig;
        IslandPreviewWindow preview;
        preview.show(*rig.store);
        QVERIFY(QTest::qWaitForWindowExposed(preview.window()));
        TrelboButton& button = *preview.testButton();
        QCOMPARE(button.text(), u"Test order"_s);
        QCOMPARE(button.kind(), TrelboButton::Kind::primary);
        QVERIFY(button.isEnabled());

        QTest::mouseClick(&button, Qt::LeftButton);
        // Checked without waiting: the click must have reached the store by the time mouseClick
        // returns.
        QVERIFY(rig.store->activeAlert() && rig.store->activeAlert()->order.test);
        QCOMPARE(rig.plays(), 1);
        QCOMPARE(button.text(), u"Playing test…"_s);
        QVERIFY(!button.isEnabled());
        // A second press cannot start another.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(rig.store->testCount(), 1);

        // Moves the rig's scheduler, not real time, past the end of the test alert.
        rig.scheduler.advance(30s);
        QVERIFY(!rig.store->activeAlert());
        QCOMPARE(button.text(), u"Test order"_s);
        QVERIFY(button.isEnabled());
    }

    // The island drawn at 0.78 on the page's dark ground, cut below.
    void theIslandOnTheDarkPage()
    {
        storetest::Rig rig(storetest::Rig::Kind::preview);
        rig.store->usePreviewSample();
        IslandPreviewWindow preview;
        preview.show(*rig.store);
        QVERIFY(QTest::qWaitForWindowExposed(preview.window()));
        IslandHost& island = *preview.island();
        // The canvas is 720 wide (its middle is 360), and 720 × 0.78 = 561.6, rounded to 562.
        QCOMPARE(island.size(), QSize(562, 380));
        QCOMPARE(island.scale(), 0.78);
        const QSizeF body = island.view().presentedSize();
        QVERIFY(body.width() > 185);
        const QPoint at = island.mapTo(preview.window(), QPoint());
        for (const double ratio : {1.0, 2.0}) {
            // The second point lies 8 canvas units inside the body's left end: a body 200 wide
            // gives 360 - 100 + 8 = 268, or about 209 pixels from the island's left edge.
            const QImage image = test::widgetImage(*preview.window(), ratio, Qt::magenta);
            // The body's middle and its left end, scaled from the canvas's top-left corner.
            for (const QPointF canvas : {QPointF(360, body.height() / 2), QPointF(360 - body.width() / 2 + 8, body.height() / 2)})
                QCOMPARE(test::pixelAt(image, at + canvas * 0.78), QColor(Qt::black));
            // Beside the island and below the stage, the page.
            QCOMPARE(test::pixelAt(image, at + QPointF(20, 200)), DS::bg());
            // The stage is 380 high, so 390 lies 10 pixels below its cut.
            QCOMPARE(test::pixelAt(image, QPointF(300, at.y() + 390)), DS::bg());
        }
    }
};

// Creates the QApplication that widgets need.
QTEST_MAIN(IslandPreviewWindowTest)
#include "tst_island_preview_window.moc"
