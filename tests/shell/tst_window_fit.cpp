#include "app/settings/settings_controller.h"
#include "app/setup/onboarding_window.h"
#include "app/shell/help_window.h"
#include "app/shell/island_preview_window.h"
#include "shell/shell_rig.h"
#include "support/paint_warnings.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace trelbo;
using namespace trelbo::shelltest;

// Each window on an X server of its own (1920 × 1080), once at scale 1, where every window opens
// whole, and once at scale 2, where the screen's 960 × 540 points hold the help window only.
class WindowFitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    // Placed inside the screen's available area, title bar included; at its design size when the
    // area holds it, else smaller with its content scrolling to the very end.
    void everyWindowFitsItsScreen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("design");
        QTest::newRow("setup guide") << u"guide"_s << QSize(540, 600);
        QTest::newRow("settings") << u"settings"_s << QSize(780, 700);
        QTest::newRow("island preview") << u"preview"_s << QSize(620, 580);
        QTest::newRow("help") << u"help"_s << QSize(480, 350);
    }

    void everyWindowFitsItsScreen()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, design);
        Rig rig;
        rig.start();
        QWidget* window = nullptr;
        if (kind == u"guide") {
            rig.app->openControlWindow();
            window = rig.app->setupWindow().window();
        } else if (kind == u"settings") {
            rig.app->openSettings(std::nullopt);
            window = rig.app->settings().window();
        } else if (kind == u"preview") {
            rig.app->showPreview();
            window = rig.app->previewWindow().window();
        } else {
            rig.app->showHelp();
            window = rig.app->helpWindow().window();
        }
        QVERIFY(window != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const QRect area = window->screen()->availableGeometry();
        QVERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(rect(window->frameGeometry()) + u" outside "_s + rect(area)));
        auto* scroll = window->findChild<QScrollArea*>();
        QVERIFY(scroll != nullptr);
        QCOMPARE(scroll->widget()->size(), design);
        const bool fits = area.height() >= design.height() + 40 && area.width() >= design.width();
        if (fits) {
            QCOMPARE(window->size(), design);
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
            return;
        }
        QVERIFY(window->height() < design.height());
        // Scrolled to the end, the content's last line shows.
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        const QRect shown(scroll->widget()->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        QCOMPARE(shown.bottom(), design.height() - 1);
    }
};

QTEST_MAIN(WindowFitTest)

#include "tst_window_fit.moc"
