/*
 * Checks the tray menu twice: as plain entries from buildMenu, printed to text lines and compared,
 * and as the real QMenu that fillMenu makes of them, with its actions, lifetimes and drawn pixels.
 * Further tests cover the tray mark: its icon name once installed, and its contrast on light and
 * dark panels. Tests start from one base state and change only the fields they are about. Qt Test
 * pairs each slot with its "_data" slot, which supplies the rows. Style, palette and XDG_DATA_DIRS
 * belong to the whole process and stay set for later slots, so a test that depends on them sets
 * them itself.
 */
#include "app/shell/app_menu.h"
#include "app/shell/status_item.h"
#include "model/release_features.h"
#include "platform/xdg_paths.h"

#include "support/widget_image.h"
#include "visual/design_tokens.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Data columns carry these types inside QVariant, so Qt's meta-type system has to know them. The
// macro specialises a Qt template and therefore stands at global scope, outside any namespace.
Q_DECLARE_METATYPE(trelbo::MenuState)
Q_DECLARE_METATYPE(std::optional<QColor>)
Q_DECLARE_METATYPE(trelbo::ColorScheme)

namespace {

IslandDisplay display(const QString& id, const QString& name, bool builtIn = false)
{
    IslandDisplay d;
    d.id = id;
    d.name = name;
    d.isBuiltIn = builtIn;
    return d;
}

// The state behind wholeMenu, which pins every line it gives. No display is chosen and no error is
// set, so "Automatic" carries the mark and no error line is expected. The traffic note is set but
// stays out of the menu as long as expandedDashboard is not switched on. A change here shifts the
// expectations of nearly every test below.
MenuState baseState()
{
    MenuState state;
    state.appName = u"Trelbo"_s;
    state.canOpenStoreAdmin = true;
    state.canRefresh = true;
    state.styles = ReleaseFeatures::v1().styles();
    state.selectedStyle = OrderStyle::floodRich;
    state.displays = {display(u"A1"_s, u"Dell U2720Q"_s)};
    state.trafficNote = u"Traffic stats not loaded yet"_s;
    return state;
}

// One line per entry: the title, then "[off]" when disabled, "[x]" when checked, the shortcut and
// "{tooltip}"; submenu entries indented. Separators read "---", the updater's item "<updates>".
void render(const QList<MenuEntry>& entries, QStringList& lines, const QString& indent = {})
{
    // Depth first: an entry's children follow it directly, two spaces deeper, so a submenu's lines
    // stay together and can be matched as one block. Separators and the updater's item are done
    // after their fixed word; their other fields are not looked at.
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::separator) {
            lines.append(indent + u"---"_s);
            continue;
        }
        if (entry.kind == MenuEntry::Kind::updates) {
            lines.append(indent + u"<updates>"_s);
            continue;
        }
        QString line = indent + entry.title;
        if (!entry.enabled)
            line += u" [off]"_s;
        if (entry.checked)
            line += u" [x]"_s;
        // PortableText keeps the expected strings the same on each platform and in each language,
        // such as "Ctrl+,".
        if (!entry.shortcut.isEmpty())
            line += u' ' + entry.shortcut.toString(QKeySequence::PortableText);
        if (!entry.toolTip.isEmpty())
            line += u" {"_s + entry.toolTip + u'}';
        lines.append(line);
        render(entry.children, lines, indent + u"  "_s);
    }
}

QStringList render(const MenuState& state)
{
    QStringList lines;
    render(buildMenu(state), lines);
    return lines;
}

// Looks for the block as consecutive whole lines, so it tests order and adjacency as well as
// presence. An empty block is found at once; a block longer than the lines never is, as the loop
// does not start.
bool containsBlock(const QStringList& lines, const QStringList& block)
{
    for (qsizetype at = 0; at + block.size() <= lines.size(); ++at) {
        if (lines.mid(at, block.size()) == block)
            return true;
    }
    return false;
}

} // namespace

class AppMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeMenu()
    {
        const QStringList expected{
            u"Open Trelbo"_s,
            u"Pause alerts"_s,
            u"Island preview…"_s,
            u"Open store admin"_s,
            u"---"_s,
            u"Test order"_s,
            u"Refresh"_s,
            u"Open orders [off]"_s,
            u"New order style"_s,
            u"  Flood [x]"_s,
            u"  Ticker"_s,
            u"  Glow"_s,
            u"  Receipt"_s,
            u"  Tally"_s,
            u"Island display"_s,
            u"  Automatic [x]"_s,
            u"  Dell U2720Q"_s,
            u"Set up Trelbo…"_s,
            u"Settings… Ctrl+,"_s,
            u"<updates>"_s,
            u"Help… Ctrl+?"_s,
            u"---"_s,
            u"Quit Trelbo"_s,
        };
        // Compares the full list, so an added, dropped or moved entry fails here even if no row of
        // entries() mentions it.
        QCOMPARE(render(baseState()), expected);
    }

    void entries_data()
    {
        // Each row gives lines that must stand together and lines that must not occur at all. Both
        // are compared whole: "Refresh [off]" does not count as "Refresh", which is how a row
        // shows that the enabled form is gone.
        QTest::addColumn<MenuState>("state");
        QTest::addColumn<QStringList>("block");
        QTest::addColumn<QStringList>("absent");

        MenuState paused = baseState();
        paused.alertsPaused = true;
        QTest::newRow("paused") << paused << QStringList{u"Resume alerts"_s} << QStringList{u"Pause alerts"_s};

        MenuState signedOut = baseState();
        signedOut.canRefresh = false;
        QTest::newRow("signed out") << signedOut << QStringList{u"Test order"_s, u"Refresh [off]"_s}
                                    << QStringList{u"Refresh"_s};

        MenuState noAccount = baseState();
        noAccount.canOpenStoreAdmin = false;
        QTest::newRow("no account") << noAccount << QStringList{u"Open store admin [off]"_s}
                                    << QStringList{u"Open store admin"_s};

        MenuState missing = baseState();
        missing.selectedDisplay = u"GONE"_s;
        missing.missingSelection = true;
        // The block runs from the submenu's title to the next top-level entry, so it also proves
        // that nothing else is in the submenu. Neither "Automatic" nor the remaining display is
        // marked, although the notice says Automatic is in use.
        QTest::newRow("chosen display unplugged")
            << missing
            << QStringList{u"Island display"_s, u"  Automatic"_s, u"  Dell U2720Q"_s,
                           u"  Selected display disconnected · using Automatic [off]"_s, u"Set up Trelbo…"_s}
            << QStringList{u"  Automatic [x]"_s};

        MenuState builtIn = baseState();
        builtIn.displays = {display(u"B1"_s, u"Color LCD"_s, true), display(u"A1"_s, u"Dell U2720Q"_s)};
        builtIn.selectedDisplay = u"A1"_s;
        QTest::newRow("built-in display")
            << builtIn << QStringList{u"  Automatic"_s, u"  Color LCD · Built-in"_s, u"  Dell U2720Q [x]"_s}
            << QStringList{};

        MenuState staging = baseState();
        staging.appName = u"Trelbo Staging"_s;
        // Only the "Open" line follows the app's name. The next two rows hold the setup and quit
        // texts to plain "Trelbo" under the same state.
        QTest::newRow("staging") << staging << QStringList{u"Open Trelbo Staging"_s}
                                 << QStringList{u"Open Trelbo"_s};
        QTest::newRow("staging fixed texts") << staging << QStringList{u"  Dell U2720Q"_s, u"Set up Trelbo…"_s}
                                             << QStringList{};
        QTest::newRow("staging quit") << staging << QStringList{u"---"_s, u"Quit Trelbo"_s} << QStringList{};

        // 79 letters, a family emoji of several code points, then five more letters.
        const QString family = u"👨‍👩‍👧"_s;
        // The emoji counts as one character to a reader, which makes 79 + 1 = 80, but takes 8
        // UTF-16 units, three pairs and two joiners. Cutting at 80 units would leave a broken
        // piece of it; the row expects it whole and only "tail." gone, while the tooltip keeps the
        // full text.
        const QString error = QString(79, u'e') + family + u"tail."_s;
        MenuState failing = baseState();
        failing.error = error;
        QTest::newRow("error cut at 80 characters")
            << failing
            << QStringList{u"Open store admin"_s, u"---"_s,
                           u"⚠️ "_s + QString(79, u'e') + family + u" [off] {"_s + error + u'}', u"---"_s,
                           u"Test order"_s}
            << QStringList{};

        // In a QAction's text a single "&" marks the next letter as the mnemonic and is not drawn,
        // so titles must double it. Tooltips have no mnemonics and keep the text as it came.
        MenuState ampersand = baseState();
        ampersand.displays = {display(u"R1"_s, u"R&D Monitor"_s)};
        ampersand.error = u"Sales & refunds"_s;
        QTest::newRow("ampersands") << ampersand << QStringList{u"  R&&D Monitor"_s} << QStringList{};
        QTest::newRow("ampersand in the error")
            << ampersand << QStringList{u"⚠️ Sales && refunds [off] {Sales & refunds}"_s} << QStringList{};

        MenuState expanded = baseState();
        expanded.expandedDashboard = true;
        // The line sits between two separators just before the quit entry. Its text is not the
        // trafficNote of the base state.
        QTest::newRow("traffic note")
            << expanded
            << QStringList{u"Help… Ctrl+?"_s, u"---"_s,
                           u"Traffic unavailable. Showing order statistics. [off] {Visitors and sessions need additional store access.}"_s,
                           u"---"_s, u"Quit Trelbo"_s}
            << QStringList{};
    }

    void entries()
    {
        QFETCH(MenuState, state);
        QFETCH(QStringList, block);
        QFETCH(QStringList, absent);
        // On failure the whole rendered menu is printed, since a missing block alone would not
        // show what stood there instead.
        const QStringList lines = render(state);
        QVERIFY2(containsBlock(lines, block), qPrintable(lines.join(u'\n')));
        for (const QString& line : absent)
            QVERIFY2(!lines.contains(line), qPrintable(line));
    }

    // The kept tray menu refilled from its own entries: actions call back with their data, names
    // keep their "&", tooltips show, and the old entries go only after the action has run.
    void filledMenu()
    {
        MenuState state = baseState();
        state.displays = {display(u"R1"_s, u"R&D Monitor"_s)};
        state.error = u"<b>Down</b>"_s;
        QMenu menu;
        QList<std::pair<MenuAction, QString>> performed;
        int updateItems = 0;
        std::function<void(MenuAction, const QString&)> perform;
        // Stands in for the updater: counts its calls, one for each fill, and gives the new action
        // the parent it is handed, so the item's lifetime follows that parent.
        const auto updatesItem = [&](QObject* parent) {
            ++updateItems;
            return new QAction(u"Check for Updates…"_s, parent);
        };
        // Declared first and assigned here so that the lambda can capture itself by reference and
        // hand itself to the refill. This is the hard case: the menu is rebuilt while one of its
        // old actions is still in the middle of its trigger.
        perform = [&](MenuAction action, const QString& data) {
            performed.append({action, data});
            fillMenu(menu, buildMenu(state), perform, updatesItem); // refilled from inside the action
        };
        fillMenu(menu, buildMenu(state), perform, updatesItem);
        QVERIFY(menu.toolTipsVisible());
        QCOMPARE(updateItems, 1);

        // These pointers belong to the first fill. They are valid up to the trigger below and must
        // not be used after it.
        const QList<QAction*> top = menu.actions();
        const auto byText = [](const QList<QAction*>& actions, const QString& text) -> QAction* {
            for (QAction* action : actions) {
                if (action->text() == text)
                    return action;
            }
            return nullptr;
        };
        QAction* settings = byText(top, u"Settings…"_s);
        QVERIFY(settings != nullptr);
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QVERIFY(byText(top, u"Check for Updates…"_s) != nullptr);
        QAction* errorLine = byText(top, u"⚠️ <b>Down</b>"_s);
        QVERIFY(errorLine != nullptr);
        QVERIFY(!errorLine->isEnabled());
        // Shown as the characters they are, not as markup.
        QVERIFY(errorLine->toolTip().contains(u"&lt;b&gt;Down&lt;/b&gt;"_s));

        QAction* displays = byText(top, u"Island display"_s);
        QVERIFY(displays != nullptr && displays->menu() != nullptr);
        QAction* rd = byText(displays->menu()->actions(), u"R&&D Monitor"_s);
        QVERIFY(rd != nullptr);
        // iconText is the text with the mnemonic marks taken out, "R&&D" giving "R&D", so this is
        // the name as a user reads it.
        QCOMPARE(rd->iconText(), u"R&D Monitor"_s);
        QVERIFY(rd->isCheckable());
        // The display's id travels in the action's data and comes back as the second argument of
        // perform.
        QCOMPARE(rd->data().toString(), u"R1"_s);

        // QPointer turns null when its object is destroyed, so it can be tested after the refill
        // where a plain pointer could not.
        const QPointer<QMenu> oldSubmenu = displays->menu();
        rd->trigger();
        QCOMPARE(performed, (QList<std::pair<MenuAction, QString>>{{MenuAction::selectDisplay, u"R1"_s}}));
        // One more call than before shows that the refill did run inside the action, without which
        // the lifetime checks below would prove nothing.
        QCOMPARE(updateItems, 2);
        QVERIFY(oldSubmenu); // deleted later, not under the running action
        // Deferred deletes wait for control to return to the event loop, which does not happen
        // within this test, so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!oldSubmenu);
        // The style and display submenus of the second fill. A higher number would mean that old
        // submenus pile up under the kept menu with every refill.
        QCOMPARE(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);
    }

    // The style and display submenus are each one exclusive choice: one radio mark, on the chosen
    // entry, and nothing before the others (a check box before every entry reads as several
    // choices), as drawn and as exported to the tray.
    void exclusiveChoicesShowOneMark()
    {
        // A fixed style and palette make the drawing independent of the desktop the test runs on;
        // the pixel measurements below rely on it.
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(DS::palette());
        MenuState state = baseState();
        state.displays.append(display(u"B2"_s, u"Studio Display"_s));
        state.selectedDisplay = u"B2"_s;
        QMenu menu;
        // Both callbacks are empty: nothing is triggered here, and only the two submenus are
        // looked at.
        fillMenu(menu, buildMenu(state), {}, {});
        for (const QString& title : {u"New order style"_s, u"Island display"_s}) {
            QMenu* sub = nullptr;
            for (QAction* action : menu.actions()) {
                if (action->text() == title)
                    sub = action->menu();
            }
            QVERIFY2(sub != nullptr, qPrintable(title));
            const QList<QAction*> choices = sub->actions();
            // At least one unmarked entry is needed, as it shows where the titles start.
            QVERIFY(choices.size() >= 2);
            QActionGroup* group = choices.first()->actionGroup();
            QVERIFY(group != nullptr && group->exclusionPolicy() == QActionGroup::ExclusionPolicy::Exclusive);

            // The menu is never shown, so it is styled and sized by hand before it is drawn and
            // its entries' rectangles are read.
            sub->ensurePolished();
            sub->adjustSize();
            const QImage image = test::widgetImage(*sub, 1, DS::bg());
            // Background sample, taken near the right edge at half height, away from the marks and
            // the titles' starts.
            const QRgb ground = image.pixel(image.width() - 3, image.height() / 2);
            // Where each entry's first light ink stands (the menu's frame is dark): its title's
            // start, or its mark's before it.
            QList<int> firstInk;
            for (QAction* action : choices) {
                QCOMPARE(action->actionGroup(), group);
                const QRect entry = sub->actionGeometry(action);
                // Starts at the right edge and only moves left: each row is searched just up to
                // the best column so far. With ink found at 30, later rows look at columns below
                // 30. An entry without ink keeps its right edge.
                int first = entry.right();
                for (int y = entry.top(); y <= entry.bottom(); ++y) {
                    for (int x = entry.left(); x < first; ++x) {
                        // Ink has to be more than 60 grey levels lighter than the background: on a
                        // ground of 30, above 90. Faint edges and the dark frame do not count.
                        if (qGray(image.pixel(x, y)) > qGray(ground) + 60)
                            first = x;
                    }
                }
                firstInk.append(first);
            }
            // Unmarked entries start with their title, marked ones further left, so the rightmost
            // start is the titles' column.
            const int titles = *std::max_element(firstInk.cbegin(), firstInk.cend());
            int marked = 0;
            for (qsizetype i = 0; i < choices.size(); ++i) {
                // Two pixels of slack, as letters do not all begin at the same distance from their
                // origin. With titles at 30, a start at 28 is still a title and one at 27 is a
                // mark.
                const bool mark = firstInk[i] < titles - 2;
                // Works both ways: a mark on an unchecked entry fails, and so does a checked entry
                // without one.
                QVERIFY2(mark == choices[i]->isChecked(), qPrintable(choices[i]->text()));
                marked += mark ? 1 : 0;
            }
            QCOMPARE(marked, 1);
        }
    }

    // Disabled entries and controls read as disabled on the dark windows: their brightest pixel
    // well under an enabled one's. Fusion etches disabled text with a copy in the palette's light
    // colour, white by default, which made them read as nearly enabled.
    void disabledLooksDisabled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("menu entry") << u"menu"_s;
        QTest::newRow("check box") << u"check box"_s;
        QTest::newRow("combo box") << u"combo box"_s;
    }

    void disabledLooksDisabled()
    {
        QFETCH(QString, kind);
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(DS::palette());
        // The highest mean of red, green and blue in the area. It looks at the peak and not the
        // average, because one light etched copy of the text is enough to make it read as enabled.
        // QRect's right and bottom are inclusive, hence "<=".
        const auto brightest = [](const QImage& image, const QRect& area) {
            int most = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    most = std::max(most, (c.red() + c.green() + c.blue()) / 3);
                }
            }
            return most;
        };
        int on = 0;
        int off = 0;
        if (kind == u"menu") {
            // Both entries share one menu and one image, so they differ only in their state and
            // their words.
            QMenu menu;
            QAction* enabled = menu.addAction(u"Refresh"_s);
            QAction* disabled = menu.addAction(u"Open orders"_s);
            disabled->setEnabled(false);
            menu.ensurePolished();
            menu.adjustSize();
            const QImage image = test::widgetImage(menu, 1, DS::bg());
            on = brightest(image, menu.actionGeometry(enabled));
            off = brightest(image, menu.actionGeometry(disabled));
        } else {
            // A fresh control for each state with the same content, so enabled and disabled differ
            // in nothing else.
            for (const bool enabled : {true, false}) {
                std::unique_ptr<QWidget> control;
                if (kind == u"check box") {
                    control = std::make_unique<QCheckBox>(u"Let staging draw at the notch"_s);
                } else {
                    auto combo = std::make_unique<QComboBox>();
                    combo->addItem(u"Flood"_s);
                    control = std::move(combo);
                }
                control->setEnabled(enabled);
                control->ensurePolished();
                control->adjustSize();
                const QImage image = test::widgetImage(*control, 1, DS::bg());
                (enabled ? on : off) = brightest(image, image.rect());
            }
        }
        // At most 60 percent, in whole numbers: an enabled peak of 200 allows a disabled one of up
        // to 120.
        QVERIFY2(off * 10 <= on * 6, qPrintable(u"enabled %1, disabled %2"_s.arg(on).arg(off)));
    }

    // Installed, the mark is also a symbolic icon of the hicolor theme: the tray item names it,
    // so that hosts colouring symbolic icons by name draw it in their foreground; a program that
    // is not installed names none (hosts would find nothing), and its pixels are the same.
    void aSymbolicMarkNamedOnceInstalled_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("named");
        QTest::newRow("not installed") << QString() << false;
        QTest::newRow("in the data home") << u"home"_s << true;
        QTest::newRow("in a data folder") << u"dirs"_s << true;
        // The other program's id begins with this one's, so a lookup matching only the start of
        // the file name would wrongly find it.
        QTest::newRow("another program's") << u"other"_s << false;
    }

    void aSymbolicMarkNamedOnceInstalled()
    {
        QFETCH(QString, where);
        QFETCH(bool, named);
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        // Replaces the system's data folders so that a copy installed on the machine cannot decide
        // the result. The second folder does not exist, which the lookup has to bear.
        qputenv("XDG_DATA_DIRS", (dirs.path() + u":/nonexistent"_s).toUtf8());
        const QString home = xdgDataHome();
        // Creates an empty file at the place an install would use, such as
        // "icons/hicolor/symbolic/apps/dev.trelbo.mac-symbolic.svg" below the folder. Name and
        // place are all the rows vary; no drawing is put in it.
        const auto put = [](const QString& folder, const QString& entry) {
            const QString apps = folder + u"/icons/hicolor/symbolic/apps"_s;
            QVERIFY(QDir().mkpath(apps));
            QFile icon(apps + u'/' + entry + u"-symbolic.svg"_s);
            QVERIFY(icon.open(QIODevice::WriteOnly));
        };
        if (where == u"home")
            put(home, u"dev.trelbo.mac"_s);
        else if (where == u"dirs")
            put(dirs.path(), u"dev.trelbo.mac"_s);
        else if (where == u"other")
            put(dirs.path(), u"dev.trelbo.mac.staging"_s);
        // Runs on every way out, including a failed check, which returns early. It removes the
        // whole icons folder of the data home, in rows that wrote nothing there too; otherwise the
        // "home" row's file would be found by the rows after it.
        const auto removeHome = qScopeGuard([&] { QDir(home + u"/icons"_s).removeRecursively(); });

        const QString name = installedSymbolicMark(u"dev.trelbo.mac"_s);
        QCOMPARE(name, named ? u"dev.trelbo.mac-symbolic"_s : QString());
        const QIcon icon = menuBarMark(Qt::white, name);
        QCOMPARE(icon.name(), name);
        // The name is extra information for the host: with or without it, the icon's own pixels
        // must be equal.
        QCOMPARE(icon.pixmap(22, 22).toImage(), menuBarMark(Qt::white).pixmap(22, 22).toImage());
    }

    // The mark in the tray's colour: on a panel of either look it stands out by at least 3 : 1.
    void trayIcon_data()
    {
        QTest::addColumn<std::optional<QColor>>("trayForeground");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("panel");
        const QColor light(0xF6, 0xF5, 0xF4); // xfce4-panel's light look
        const QColor dark(0x2B, 0x2B, 0x2B);
        QTest::newRow("tray's dark foreground") << std::optional(QColor(0x2E, 0x34, 0x36)) << ColorScheme::unknown
                                                << light;
        // The scheme contradicts the tray here on purpose: the tray's own foreground has to win,
        // or a dark mark would land on a dark panel.
        QTest::newRow("tray's light foreground") << std::optional(QColor(0xEE, 0xEE, 0xEC)) << ColorScheme::light
                                                 << dark;
        QTest::newRow("light scheme") << std::optional<QColor>() << ColorScheme::light << light;
        QTest::newRow("dark scheme") << std::optional<QColor>() << ColorScheme::dark << dark;
        // With neither a foreground nor a scheme known, the mark has to suit a dark panel.
        QTest::newRow("nothing told") << std::optional<QColor>() << ColorScheme::unknown << dark;
    }

    void trayIcon()
    {
        QFETCH(std::optional<QColor>, trayForeground);
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, panel);
        const QColor tint = trayMarkColor(trayForeground, scheme);
        // A colour the tray gives is used unchanged; the scheme matters only without one.
        if (trayForeground)
            QCOMPARE(tint, *trayForeground);
        const QIcon icon = menuBarMark(tint);
        // Relative luminance as used for WCAG contrast, from 0 for black to 1 for white. The
        // channels are made linear before they are weighted, since sRGB values are not
        // proportional to light.
        const auto luminance = [](const QColor& c) {
            const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        for (const int side : {16, 22, 48}) {
            const QImage image = icon.pixmap(side, side).toImage();
            // An icon may return a smaller pixmap than asked for; the loops below count on the
            // full side.
            QCOMPARE(image.size(), QSize(side, side));
            // A transparent corner shows that the mark is not on a filled tile, which could reach
            // the contrast on its own whatever the mark looked like.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            // The mark's strongest pixel on the panel, against the panel.
            QImage onPanel(image.size(), QImage::Format_RGB32);
            onPanel.fill(panel);
            // Blending with the panel first makes half-transparent edge pixels count as they are
            // seen. The painter is a temporary and ends with this statement, before the image is
            // read.
            QPainter(&onPanel).drawImage(0, 0, image);
            // 1 is the ratio of two equal colours, the lowest there can be.
            double best = 1;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const double a = luminance(onPanel.pixelColor(x, y)) + 0.05;
                    const double b = luminance(panel) + 0.05;
                    // Lighter over darker, so one formula serves both looks. Luminances of 0.25
                    // and 0.05 give 0.30 / 0.10 = 3, just enough.
                    best = std::max(best, std::max(a, b) / std::min(a, b));
                }
            }
            // Checked at each size, because thin strokes blur when drawn small and may lose
            // contrast at 16 pixels that they have at 48.
            QVERIFY2(best >= 3, qPrintable(u"%1 px: %2 : 1"_s.arg(side).arg(best)));
        }
    }
};

// Provides the QApplication that the menus, controls and pixmaps above need.
QTEST_MAIN(AppMenuTest)

#include "tst_app_menu.moc"
