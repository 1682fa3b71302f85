// Writes pictures of the island's panel as an X server shows it, for a look by eye: the panel over
// a white window on the X server of tests/support/xserver-run, read back from the screen.
//
// Usage: panel_sheet <output folder>   (the panel_sheet build target runs it into panel-sheet/)
//   collapsed.png                 the sample day at rest, under xcompmgr
//   hovered.png                   hovered: the dashboard and its shadow, under xcompmgr
//   collapsed-no-compositor.png   at rest without a compositor: the window cut to the island
//   preview-window.png            the preview window on the sample day, at ratio 1
//   preview-window@2x.png         the same drawn at ratio 2

#include "app/shell/island_preview_window.h"
#include "island/island_host.h"
#include "island/island_panel.h"
#include "island/motion_preference.h"
#include "platform/desktop/screen_source.h"
#include "platform/desktop/x11_window.h"
#include "store/store_rig.h"
#include "support/widget_image.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextStream>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

bool fail(const QString& message)
{
    QTextStream(stderr) << "panel_sheet: " << message << '\n';
    return false;
}

// What the screen shows in `rect` (logical pixels), once everything drawn so far has reached it.
QImage screen(const QRect& rect)
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

bool save(const QImage& image, const QDir& folder, const QString& name)
{
    return image.save(folder.filePath(name), "PNG") || fail(u"cannot write "_s + folder.filePath(name));
}

bool draw(const QDir& folder)
{
    storetest::Rig rig(storetest::Rig::Kind::preview);
    rig.store->usePreviewSample();

    QWidget white;
    white.setAutoFillBackground(true);
    white.setPalette(QPalette(Qt::white));
    white.setGeometry(QGuiApplication::primaryScreen()->geometry());
    white.show();
    if (!QTest::qWaitForWindowExposed(&white))
        return fail(u"the white window never showed"_s);

    QProcess compositor;
    compositor.start(u"xcompmgr"_s, QStringList());
    if (!compositor.waitForStarted())
        return fail(u"xcompmgr did not start"_s);

    HitArea hit;
    MotionPreference motion(true);
    IslandPanel panel;
    panel.host(*rig.store, hit, {}, [&] { panel.setInputRect(hit.rect); }, &motion);
    panel.place(IslandPlacement(IslandDisplay::connected(QtScreenSource()).first()));
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel) || !QTest::qWaitFor([&] { return panel.x11().compositing(); }))
        return fail(u"the panel never showed under the compositor"_s);

    const QRect frame = panel.geometry();
    const QRect top(frame.x() - 40, 0, frame.width() + 80, frame.y() + 120);
    bool ok = save(screen(top), folder, u"collapsed.png"_s);

    IslandView& view = panel.host()->view();
    rig.store->setHovering(true);
    QTest::qWaitFor([&] { return !view.driver().running(); });
    ok = save(screen(frame.adjusted(-40, -frame.y(), 40, 0)), folder, u"hovered.png"_s) && ok;

    rig.store->setHovering(false);
    QTest::qWaitFor([&] { return !view.driver().running(); });
    compositor.kill();
    compositor.waitForFinished();
    QTest::qWaitFor([&] { return !panel.x11().compositing(); });
    ok = save(screen(top), folder, u"collapsed-no-compositor.png"_s) && ok;
    panel.hide();
    white.hide();

    IslandPreviewWindow preview;
    preview.show(*rig.store);
    if (!QTest::qWaitForWindowExposed(preview.window()))
        return fail(u"the preview window never showed"_s);
    ok = save(preview.window()->grab().toImage(), folder, u"preview-window.png"_s) && ok;
    ok = save(test::widgetImage(*preview.window(), 2, Qt::magenta), folder, u"preview-window@2x.png"_s) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: panel_sheet <output folder>\n";
        return 2;
    }
    if (!IslandPanel::supported()) {
        QTextStream(stderr) << "panel_sheet: needs an X server (run it under tests/support/xserver-run)\n";
        return 2;
    }
    FontKit::registerFonts();
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        QTextStream(stderr) << "panel_sheet: cannot make " << folder.path() << '\n';
        return 1;
    }
    return draw(folder) ? 0 : 1;
}
