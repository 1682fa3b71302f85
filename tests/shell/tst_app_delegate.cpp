/*
 * Drives the application shell through whole scenarios and checks what reaches its surroundings:
 * the panel's call log, the store's state, the menus and the windows that are visible. A test
 * builds a Rig, prepares the account, screens or other edition, starts the app, then acts through
 * the fakes or the AppDelegate. Time moves only by hand, with advance for the scheduler and turn
 * for posted work, so a check made before a turn proves that something was deferred. The panel and
 * the fake account write to one shared log, which makes their relative order testable; tests clear
 * it when only later calls matter.
 */
#include "app/settings/settings_controller.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "app/setup/onboarding_window.h"
#include "app/shell/help_window.h"
#include "app/shell/island_preview_window.h"
#include "island/display_preferences.h"
#include "platform/clock.h"
#include "shell/shell_rig.h"
#include "support/paint_warnings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace trelbo;
using namespace trelbo::shelltest;

namespace {

// The null test matters because a window or view may not exist until it is first opened, and a
// window never made counts as not visible.
bool visible(const QWidget* window)
{
    return window != nullptr && window->isVisible();
}

// Reads the guide's view, while the settings helper below reads a window, so each tells whether
// that surface is on screen at this moment. Neither runs the event loop, so posted openings are
// not seen until the caller takes a turn.
bool guideVisible(const Rig& rig)
{
    return visible(rig.app->setupWindow().view());
}

bool settingsVisible(const Rig& rig)
{
    return visible(rig.app->settings().window());
}

// Collects the texts in menu order, so callers can look for an entry without depending on its
// position.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->text());
    return texts;
}

// Hovering, with the pointer back on the island after a short excursion: an enter is pending.
void hoverWithPendingWork(Rig& rig)
{
    // The first move and 80 ms complete an enter. Going off and straight back, with no time
    // passing, replaces the leave that was under way with a new enter, so the store is hovering
    // and work is pending at once. A failed QVERIFY returns from this helper only; the calling
    // test carries on.
    rig.moveTo(onPill);
    rig.advance(80ms);
    QVERIFY(rig.store.hovering());
    rig.moveTo(offPill);
    rig.moveTo(onPill);
    QVERIFY(rig.app->hoverPending());
    QVERIFY(rig.app->pointerInside());
}

} // namespace

// Qt Test calls the private slots as tests, and a slot named with _data supplies the rows for the
// slot of the same name. Each run builds its own Rig, so the store, defaults, log and /proc tree
// do not carry over from one row to the next.
class AppDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so the check is
    // in place before any window is painted.
    void init() { test::failOnPaintingWarnings(); }

    void startUp()
    {
        Rig rig;
        rig.start();
        // The panel stands, and the island's first report sets its input, before the account
        // starts (on the next turn of the event loop).
        QCOMPARE(rig.log, (QStringList{u"build"_s, u"input ()"_s, u"place (600 33 720 760)"_s, u"show"_s,
                                       u"input ()"_s, u"input (280 0 160 36)"_s, u"start"_s}));
        // The tray must receive the delegate's own menu object rather than a copy, since later
        // updates are made to that object. Ownership is enabled here because the rig's /proc tree
        // holds no other edition.
        QVERIFY(rig.tray->installed);
        QCOMPARE(rig.tray->tip, u"Trelbo"_s);
        QCOMPARE(rig.tray->menu, rig.app->trayMenu());
        QVERIFY(actionTexts(*rig.tray->menu).contains(u"Test order"_s));
        QVERIFY(rig.app->ownership().enabled());
    }

    // The columns are the change to make, the panel calls expected from it, and whether the island
    // was laid out anew. A new layout, or the loss of every display, drops the hover and its
    // pending work; merely hiding the panel leaves both alone.
    void layout_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("panel");
        QTest::addColumn<bool>("relaid");

        // The order is part of the expectation: input is emptied before the panel moves, and the
        // pill's rectangle is given back only once the panel is placed and shown. On the second
        // display the panel's x is 1920 + 600 = 2520, with y still 33.
        const QStringList relayout{u"input ()"_s, u"place (600 33 720 760)"_s, u"show"_s, u"input (280 0 160 36)"_s};
        QTest::newRow("another edition runs") << u"not owned"_s << QStringList{u"hide"_s} << false;
        QTest::newRow("panel unsupported") << u"unsupported"_s << QStringList{u"hide"_s} << false;
        QTest::newRow("no display") << u"no display"_s << QStringList{u"input ()"_s, u"hide"_s} << true;
        QTest::newRow("same placement and frame") << u"nothing"_s << QStringList{} << false;
        QTest::newRow("frame drifted") << u"drift"_s << relayout << true;
        QTest::newRow("hidden, then owned again") << u"hidden"_s << relayout << true;
        QTest::newRow("island display unplugged")
            << u"other display"_s
            << QStringList{u"input ()"_s, u"place (2520 33 720 760)"_s, u"show"_s, u"input (280 0 160 36)"_s} << true;
    }

    // Starts from a hover with an enter pending, so that each kind of state a layout might drop is
    // present, then makes one change and compares the log, the hover flags and the placement.
    void layout()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, panel);
        QFETCH(bool, relaid);

        Rig rig;
        rig.start();
        hoverWithPendingWork(rig);
        rig.log.clear();
        const std::optional<IslandPlacement> before = rig.app->placement();

        // The row "nothing" matches no branch on purpose: calling screenChanged with everything as
        // it was must leave the log empty.
        if (change == u"not owned") {
            rig.otherEditionRuns();
            rig.app->ownership().refresh();
        } else if (change == u"unsupported") {
            rig.panel->isSupported = false;
        } else if (change == u"no display") {
            rig.screens->list = {};
        } else if (change == u"drift") {
            // Moves only the frame the panel reports, by 5 points down. The wanted placement is
            // the same as before, so this row passes only if the panel's actual frame is compared
            // too.
            rig.panel->currentFrame.translate(0, 5);
        } else if (change == u"hidden") {
            rig.panel->visible = false;
        } else if (change == u"other display") {
            rig.screens->list = {display(u"B2"_s, QRectF(1920, 0, 1920, 1080))};
        }
        // Called directly rather than through the screens' signal, so the layout is done when it
        // returns and the log can be read without a turn.
        rig.app->screenChanged();

        QCOMPARE(rig.log, panel);
        QCOMPARE(rig.store.hovering(), !relaid);
        QCOMPARE(rig.app->pointerInside(), !relaid);
        QCOMPARE(rig.app->hoverPending(), !relaid);
        if (!relaid)
            QCOMPARE(rig.app->placement(), before);
        // Nothing pending comes back, and the pointer resting on the island starts no hover.
        rig.advance(1s);
        // The pointer still rests on the pill here. After a new layout a full second brings no
        // hover, as only a move can start one; where nothing was laid out, the earlier hover has
        // lasted.
        QCOMPARE(rig.store.hovering(), !relaid);
    }

    // Changes reach the panel on a later turn: the display choice, screens, the other edition.
    void followsChanges()
    {
        // Covers the three routes by which a layout is asked for indirectly. Each part clears the
        // log first, so the calls found belong to that change alone. The empty log straight after
        // the screens change shows that the layout is posted, not done inside the signal.
        Rig rig;
        rig.start();
        rig.log.clear();
        rig.screens->set({display(u"B2"_s, QRectF(1920, 0, 1920, 1080))});
        QVERIFY(rig.log.isEmpty());
        rig.turn();
        QVERIFY(rig.log.contains(u"place (2520 33 720 760)"_s));

        // The list is assigned without emitting changed, so the move back to the first display can
        // come only from the menu's choice. The chosen ID is readable at once, while the panel
        // follows on the next turn.
        rig.log.clear();
        rig.screens->list = {display(u"A1"_s), display(u"B2"_s, QRectF(1920, 0, 1920, 1080))};
        rig.app->perform(MenuAction::selectDisplay, u"A1"_s);
        QCOMPARE(rig.app->displays().selectedID(), u"A1"_s);
        rig.turn();
        QVERIFY(rig.log.contains(u"place (600 33 720 760)"_s));

        rig.log.clear();
        rig.otherEditionRuns();
        rig.app->ownership().refresh();
        rig.turn();
        QCOMPARE(rig.log, QStringList{u"hide"_s});
    }

    // Steps are written as "name expected", where expected is 1 if the store should be hovering
    // after the step. The rows pin the two delays from both sides: 79 ms on the island is too
    // short and 80 ms is enough, while 199 ms off it keeps the hover and 200 ms ends it.
    void hover_data()
    {
        QTest::addColumn<QStringList>("steps");

        // Each step, then whether the store is hovering after it.
        QTest::newRow("crossing in under 0.08 s") << QStringList{u"in 0"_s, u"wait50 0"_s, u"out 0"_s, u"wait300 0"_s};
        QTest::newRow("entering") << QStringList{u"in 0"_s, u"wait79 0"_s, u"wait1 1"_s};
        // The return comes 150 ms after leaving, inside the 200 ms limit, and the further 300 ms
        // shows that the leave was cancelled rather than postponed.
        QTest::newRow("out and back within 0.2 s")
            << QStringList{u"in 0"_s, u"wait80 1"_s, u"out 1"_s, u"wait150 1"_s, u"in 1"_s, u"wait300 1"_s};
        QTest::newRow("leaving") << QStringList{u"in 0"_s, u"wait80 1"_s, u"out 1"_s, u"wait199 1"_s, u"wait1 0"_s};
        // The pointer at canvas x 500 is right of the pill, which ends at 440. Growing to 200–560
        // puts it inside, but no hover starts until a move is reported, and the 80 ms count from
        // that move.
        QTest::newRow("island grows under a resting pointer")
            << QStringList{u"beside 0"_s, u"grow 0"_s, u"wait300 0"_s, u"move 0"_s, u"wait80 1"_s};
        // Shrinking to 0–100 leaves the pointer, at canvas x 300, outside without having moved.
        // Unlike entering, leaving needs no move: the outline's change alone starts the 200 ms.
        QTest::newRow("island moves away from the pointer")
            << QStringList{u"in 0"_s, u"wait80 1"_s, u"away 1"_s, u"wait200 0"_s};
        QTest::newRow("hidden panel") << QStringList{u"hide 0"_s, u"in 0"_s, u"wait300 0"_s};
        QTest::newRow("no placement") << QStringList{u"nodisplay 0"_s, u"in 0"_s, u"wait300 0"_s};
        QTest::newRow("empty hit rectangle") << QStringList{u"empty 0"_s, u"in 0"_s, u"wait300 0"_s};
        // Screen y 33 is canvas y 0, which counts as inside, while 32.5 in the next row falls just
        // outside.
        QTest::newRow("top edge of the panel") << QStringList{u"top 0"_s, u"wait80 1"_s};
        QTest::newRow("just above the panel") << QStringList{u"above 0"_s, u"wait300 0"_s};
        // The rectangle is widened to canvas 600–720. Screen x 1320 is canvas 720, the edge
        // itself, and counts as outside; 1319.5 is canvas 719.5 and counts as inside.
        QTest::newRow("right edge of the panel")
            << QStringList{u"wide 0"_s, u"right 0"_s, u"wait300 0"_s, u"justleft 0"_s, u"wait80 1"_s};
    }

    // Splits each step at its space, performs the named action and then checks the hover, so a
    // failure names the step it happened at. An unknown name fails the test instead of passing
    // unnoticed. Waits carry their milliseconds in the name: "wait79" advances by 79.
    void hover()
    {
        QFETCH(QStringList, steps);
        Rig rig;
        rig.start();
        for (const QString& step : steps) {
            const QString what = step.section(u' ', 0, 0);
            const bool hovering = step.section(u' ', 1, 1) == u"1";
            if (what == u"in")
                rig.moveTo(onPill);
            else if (what == u"out")
                rig.moveTo(offPill);
            else if (what.startsWith(u"wait"))
                rig.advance(std::chrono::milliseconds(what.mid(4).toInt()));
            else if (what == u"beside")
                rig.moveTo(QPointF(1100, 45)); // canvas x 500, right of the pill
            else if (what == u"grow")
                rig.panel->writeHit(QRectF(200, 0, 360, 36));
            else if (what == u"move")
                rig.panel->movePointer();
            else if (what == u"away")
                rig.panel->writeHit(QRectF(0, 0, 100, 36));
            else if (what == u"hide")
                rig.panel->visible = false;
            else if (what == u"nodisplay") {
                // The empty list is followed by a direct screenChanged, so the placement is
                // already gone when the next step moves the pointer.
                rig.screens->list = {};
                rig.app->screenChanged();
            } else if (what == u"empty")
                rig.panel->writeHit(QRectF());
            else if (what == u"top")
                rig.moveTo(QPointF(900, 33));
            else if (what == u"above")
                rig.moveTo(QPointF(900, 32.5));
            else if (what == u"wide")
                rig.panel->writeHit(QRectF(600, 0, 120, 36)); // to the canvas's right edge
            else if (what == u"right")
                rig.moveTo(QPointF(1320, 45));
            else if (what == u"justleft")
                rig.moveTo(QPointF(1319.5, 45));
            else
                QFAIL(qPrintable(what));
            QVERIFY2(rig.store.hovering() == hovering, qPrintable(step));
        }
    }

    // While an alert changes the island's outline every frame, the pointer (a round trip to the X
    // server) is read once a tenth of a second: a resting pointer reads the same, and a pointer
    // that moves is read at its move. The island growing under it still starts no hover.
    void theOutlineReadsThePointerOnceATenth()
    {
        // Separate from the rig's scheduler: this clock decides when the pointer may be read
        // again, while rig.advance runs the hover delays. It is made before the Rig so that it is
        // in place for the whole life of the shell.
        ManualSteadyClock clock;
        Rig rig;
        rig.start();
        rig.moveTo(QPointF(1100, 45));  // beside the pill, resting
        const int reads = rig.pointerReads;
        for (int frame = 0; frame < 6; ++frame) {
            rig.panel->writeHit(QRectF(200 + frame, 0, 300 + frame, 36));  // growing towards it
            clock.advance(1.0 / 60);
        }
        // The last of the six writes comes 5/60 s, about 0.083 s, after the read at the move, so
        // none of them reads the pointer again. The next 0.1 s takes the clock past the limit, and
        // one more write then costs exactly one read.
        QCOMPARE(rig.pointerReads, reads);
        clock.advance(0.1);
        rig.panel->writeHit(QRectF(200, 0, 360, 36));  // under it
        QCOMPARE(rig.pointerReads, reads + 1);
        rig.advance(300ms);
        QVERIFY(!rig.store.hovering());
        rig.moveTo(QPointF(1110, 45));
        rig.advance(80ms);
        QVERIFY(rig.store.hovering());
    }

    // The island's input part follows its clickable rectangle, set once per change.
    void inputFollowsTheIsland()
    {
        // The second, identical write and the move on the island must add nothing to the log. The
        // empty rectangle is logged as "input ()", so it is a change like any other and reaches
        // the panel.
        Rig rig;
        rig.start();
        rig.log.clear();
        rig.panel->writeHit(QRectF(200, 0, 320, 120));
        rig.panel->writeHit(QRectF(200, 0, 320, 120));
        rig.moveTo(onPill);
        rig.panel->writeHit(QRectF());
        QCOMPARE(rig.log, (QStringList{u"input (200 0 320 120)"_s, u"input ()"_s}));
    }

    // While the dashboard is open, a press elsewhere ends it at once; one on the island does not.
    void pressesElsewhere()
    {
        // Presses are watched only while the store is hovering: inactive at the start, active once
        // the 80 ms have passed, and inactive again when the dashboard ends.
        Rig rig;
        rig.start();
        QVERIFY(!rig.presses->active);
        rig.moveTo(onPill);
        rig.advance(80ms);
        QVERIFY(rig.store.hovering());
        QVERIFY(rig.presses->active);

        rig.presses->press(1);
        rig.turn();
        QVERIFY(rig.store.hovering());

        // Setting the field directly skips the panel's move signal, so the shell still believes
        // the pointer is inside. The press must therefore read the pointer's place afresh. That
        // belief is left unchanged afterwards, which is why pointerInside is still true when the
        // hover has gone.
        rig.pointer = offPill; // the press lands in another window before any leave is seen
        rig.presses->press(3);
        QVERIFY(rig.store.hovering()); // posted
        rig.turn();
        QVERIFY(!rig.store.hovering());
        QVERIFY(rig.app->pointerInside());
        QVERIFY(!rig.presses->active);
    }

    // The menu opens without blocking, so it is found among the application's top-level widgets
    // straight after the press. It must be a different object from the tray's menu. It is closed
    // at the end because the widgets outlive the search and an open popup could disturb what
    // follows.
    void rightClickMenu()
    {
        Rig rig;
        rig.start();
        rig.panel->rightPress(QPoint(900, 45));
        QMenu* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible())
                shown = menu;
        }
        QVERIFY(shown != nullptr);
        QVERIFY(shown != rig.app->trayMenu());
        QVERIFY(actionTexts(*shown).contains(u"Test order"_s));
        shown->close();
    }

    // The entry at index 1 is the same action slot in both checks, so this test depends on the
    // menu's order. The store pauses at once, but the text changes only on the next turn.
    void trayMenuFollowsTheStore()
    {
        Rig rig;
        rig.start();
        QCOMPARE(rig.app->trayMenu()->actions().at(1)->text(), u"Pause alerts"_s);
        rig.app->perform(MenuAction::pauseAlerts);
        QVERIFY(rig.store.alertsPaused());
        rig.turn();
        QCOMPARE(rig.app->trayMenu()->actions().at(1)->text(), u"Resume alerts"_s);
    }

    // The identifier is text from a menu entry and may not be accepted: "confetti" leaves the
    // preference exactly as it was, while "tally" is stored.
    void styleChoice()
    {
        Rig rig;
        rig.start();
        const OrderStyle before = rig.store.preferences().orderStyle();
        rig.app->perform(MenuAction::selectStyle, u"confetti"_s);
        QCOMPARE(rig.store.preferences().orderStyle(), before);
        rig.app->perform(MenuAction::selectStyle, u"tally"_s);
        QCOMPARE(rig.store.preferences().orderStyle(), OrderStyle::tally);
    }

    // With setup incomplete the guide opens by itself, unless --settings asks for the settings,
    // which then take its place. With setup complete and no argument, no window opens.
    void firstWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<bool>("settings");

        QTest::newRow("--settings, setup incomplete")
            << QStringList{u"Trelbo"_s, u"--settings"_s} << false << false << true;
        QTest::newRow("setup incomplete") << QStringList{u"Trelbo"_s} << false << true << false;
        QTest::newRow("setup complete") << QStringList{u"Trelbo"_s} << true << false << false;
    }

    // Setup is completed before start, because the first window is chosen while starting. Options
    // holds a unique_ptr and cannot be copied, so it has to be moved into the Rig.
    void firstWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, complete);
        QFETCH(bool, guide);
        QFETCH(bool, settings);

        Rig::Options options;
        options.arguments = arguments;
        Rig rig(std::move(options));
        if (complete)
            rig.completeSetup();
        rig.start();
        QCOMPARE(guideVisible(rig), guide);
        QCOMPARE(settingsVisible(rig), settings);
    }

    // A test alert that cannot play at the notch plays in the preview window; a live one does not.
    void previewWhileNotOwned_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::newRow("another edition holds the notch") << true;
        QTest::newRow("no X server for the panel") << false;
    }

    // The two rows reach the same state differently: another edition's process is present before
    // start, or the panel reports itself unsupported. Either way the panel is never shown, which
    // the count of "show" confirms before any alert is sent.
    void previewWhileNotOwned()
    {
        QFETCH(bool, supported);
        Rig::Options options;
        options.panelSupported = supported;
        Rig rig(std::move(options));
        if (supported)
            rig.otherEditionRuns();
        rig.completeSetup();
        rig.start();
        QCOMPARE(rig.log.count(u"show"_s), 0);

        rig.account.deliver(storetest::liveOrder(u"live-1"_s, 20), 2);
        QVERIFY(rig.store.activeAlert());
        rig.turn();
        QVERIFY(!visible(rig.app->previewWindow().window()));
        rig.store.finishAlert();
        rig.advance(1s);

        // The live alert was finished and a second allowed to pass first, so the window that
        // appears can only come from this test alert. It is opened on the next turn, not inside
        // the call.
        rig.store.testAlert();
        QVERIFY(!visible(rig.app->previewWindow().window())); // posted
        rig.turn();
        QVERIFY(visible(rig.app->previewWindow().window()));
    }

    // The counterpart of the test above: with the panel in place, the same test alert opens no
    // preview window even after the posted work has run.
    void noPreviewWhileOwned()
    {
        Rig rig;
        rig.completeSetup();
        rig.start();
        rig.store.testAlert();
        rig.turn();
        QVERIFY(!visible(rig.app->previewWindow().window()));
    }

    // Deleting the account must clear both saved setup marks, the finished one and the tested one,
    // within the callback itself. A required update opens the settings at the account section,
    // again with no turn in between.
    void accountCallbacks()
    {
        Rig rig;
        rig.completeSetup();
        rig.base.defaults.set(u"setupTestedScope"_s, u"key-1"_s);
        rig.start();
        QVERIFY(!rig.app->setup().shouldOpen());

        rig.account.fireDeleted();
        QVERIFY(!rig.base.defaults.string(u"setupFinishedScope"_s));
        QVERIFY(!rig.base.defaults.string(u"setupTestedScope"_s));

        rig.account.fireUpdateRequired();
        QVERIFY(settingsVisible(rig));
        QVERIFY(rig.app->settings().view() != nullptr);
        QCOMPARE(rig.app->settings().view()->selectedSection(), SettingsSection::account);
    }

    // The columns are the links, whether setup is complete, whether the store has an account, the
    // store hints expected in order, and which window should be visible. An invalid shop still
    // opens the guide but gives no hint. Scheme and host must match exactly, capitals included, or
    // the link does nothing at all.
    void links_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<bool>("settings");

        const QString shop = u"corner-shop.myshopify.com"_s;
        QTest::newRow("setup with a shop") << QStringList{u"trelbo://setup?shop="_s + shop} << false << true
                                           << QStringList{u"setStoreHint "_s + shop} << true << false;
        QTest::newRow("setup with a shop, setup complete")
            << QStringList{u"trelbo://setup?shop="_s + shop} << true << true << QStringList{u"setStoreHint "_s + shop}
            << false << true;
        QTest::newRow("invalid shop") << QStringList{u"trelbo://setup?shop=Corner.example.com"_s} << false << true
                                      << QStringList{} << true << false;
        QTest::newRow("resume") << QStringList{u"trelbo://resume"_s} << false << true << QStringList{} << true << false;
        QTest::newRow("host in capitals") << QStringList{u"trelbo://Setup?shop="_s + shop} << false << true
                                          << QStringList{} << false << false;
        QTest::newRow("scheme in capitals") << QStringList{u"TRELBO://setup?shop="_s + shop} << false << true
                                            << QStringList{} << false << false;
        QTest::newRow("other edition's scheme") << QStringList{u"trelbo-staging://setup"_s} << false << true
                                                << QStringList{} << false << false;
        QTest::newRow("no scheme") << QStringList{u"setup"_s} << false << true << QStringList{} << false << false;
        QTest::newRow("other host") << QStringList{u"trelbo://orders"_s} << false << true << QStringList{} << false
                                    << false;
        QTest::newRow("two links")
            << QStringList{u"trelbo://setup?shop=a.myshopify.com"_s, u"trelbo://setup?shop=b.myshopify.com"_s}
            << false << true << QStringList{u"setStoreHint a.myshopify.com"_s, u"setStoreHint b.myshopify.com"_s}
            << true << false;
        QTest::newRow("no account") << QStringList{u"trelbo://setup?shop="_s + shop} << false << false
                                    << QStringList{} << true << false;
    }

    // Setup is completed first in every row and then undone where needed, so start opens no guide.
    // Closing the guide and clearing the log afterwards leaves only the effects of openLinks to be
    // seen, and they must be there when it returns.
    void links()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, complete);
        QFETCH(bool, account);
        QFETCH(QStringList, hints);
        QFETCH(bool, guide);
        QFETCH(bool, settings);

        Rig::Options options;
        options.store = account ? storetest::Rig::Kind::withAccount : storetest::Rig::Kind::withoutAccount;
        Rig rig(std::move(options));
        rig.completeSetup();
        rig.start();
        if (!complete) {
            rig.base.defaults.remove(u"setupFinishedScope"_s);
            rig.app->setup().refresh();
        }
        rig.app->setupWindow().close();
        rig.log.clear();

        rig.app->openLinks(links);
        QCOMPARE(rig.log.filter(u"setStoreHint"_s), hints);
        QCOMPARE(guideVisible(rig), guide);
        QCOMPARE(settingsVisible(rig), settings);
    }

    // A link the program was started with arrives after the first window, on a later turn.
    void launchLink()
    {
        // The value "lime" follows an option and must not be taken for a link. After the turn
        // inside start, one more lets the link arrive; its hint must come after the account's
        // "start" in the log, and only once.
        Rig::Options options;
        options.arguments = {u"Trelbo"_s, u"--money-color"_s, u"lime"_s, u"trelbo://setup?shop=a.myshopify.com"_s};
        Rig rig(std::move(options));
        rig.start();
        Rig::turn();
        QVERIFY(rig.log.contains(u"setStoreHint a.myshopify.com"_s));
        QVERIFY(rig.log.indexOf(u"start"_s) < rig.log.indexOf(u"setStoreHint a.myshopify.com"_s));
        QCOMPARE(rig.log.filter(u"setStoreHint"_s).size(), 1);
    }

    // These are the arguments another launch passes on, without the program's name in front. With
    // no link and no --settings they act as a plain reopen, which shows the guide because setup is
    // incomplete. In the link row, "trelbo" is an option's value, so only one hint is expected.
    void handOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<int>("hints");

        QTest::newRow("nothing: reopen") << QStringList{} << true << false << 0;
        QTest::newRow("--settings") << QStringList{u"--settings"_s} << false << true << 0;
        QTest::newRow("a link") << QStringList{u"--money-color"_s, u"trelbo"_s, u"trelbo://setup?shop=a.myshopify.com"_s}
                                << true << false << 1;
        QTest::newRow("options only") << QStringList{u"--verbose"_s, u"--preview-styles"_s} << true << false << 0;
    }

    // The guide that start opened is closed first; otherwise the rows expecting it would pass even
    // if handOver did nothing.
    void handOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, guide);
        QFETCH(bool, settings);
        QFETCH(int, hints);

        Rig rig;
        rig.start();
        rig.app->setupWindow().close();
        rig.app->handOver(arguments);
        QCOMPARE(guideVisible(rig), guide);
        QCOMPARE(settingsVisible(rig), settings);
        QCOMPARE(rig.log.filter(u"setStoreHint"_s).size(), hints);
    }

    // Goes back and forth so that both directions are covered: opening either window hides the
    // other. The last step calls the function the panel was given when it was built, so the
    // island's route is held to the same rule.
    void guideAndSettingsReplaceEachOther()
    {
        Rig rig;
        rig.start();
        QVERIFY(guideVisible(rig));
        rig.app->openSettings(std::nullopt);
        QVERIFY(!guideVisible(rig));
        QVERIFY(settingsVisible(rig));
        rig.app->perform(MenuAction::showSetup);
        QVERIFY(guideVisible(rig));
        QVERIFY(!settingsVisible(rig));
        // The island's gear opens the settings too.
        rig.panel->onOpenSettings();
        QVERIFY(settingsVisible(rig));
        QVERIFY(!guideVisible(rig));
    }

    // The pointer is kept across the close, so this relies on the window being hidden and reused,
    // not deleted. Moving it by (40, 30) gives it a position it would not have by default, which
    // showing it again must keep.
    void helpWindow()
    {
        Rig rig;
        rig.start();
        rig.app->perform(MenuAction::showHelp);
        QWidget* first = rig.app->helpWindow().window();
        QVERIFY(visible(first));
        QCOMPARE(first->size(), QSize(480, 350));
        QCOMPARE(first->windowTitle(), u"Trelbo Help"_s);
        first->move(first->pos() + QPoint(40, 30));
        const QPoint moved = first->pos();
        first->close();
        rig.app->showHelp();
        QCOMPARE(rig.app->helpWindow().window(), first);
        QVERIFY(visible(first));
        QCOMPARE(first->pos(), moved);
    }
};

// Supplies main, with the application object that the windows and the event loop need. The include
// below it is required because the test class declares Q_OBJECT in a source file, so its generated
// code has to be compiled here.
QTEST_MAIN(AppDelegateTest)

#include "tst_app_delegate.moc"
