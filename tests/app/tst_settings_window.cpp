/*
 * Drives the settings window through a test rig and checks what it shows, what it stores, when its
 * preview plays and which sounds it stops. Each test builds its own rig, calls show(), acts on the
 * returned view with clicks, keys or direct calls, then compares widgets with the preferences, the
 * stores and the recorded calls. Once content exists, show() with a section replaces the view
 * inside the same window, so references to the old view, its panes or its preview must not outlive
 * that call for long. Alerts end when a test advances the rig's scheduler, not by waiting.
 */
#include "app/controls/trelbo_button.h"
#include "app/settings/account_settings_view.h"
#include "app/settings/alerts_pane.h"
#include "app/settings/display_pane.h"
#include "app/settings/general_pane.h"
#include "app/settings/preview_stage.h"
#include "app/settings/sidebar_button.h"
#include "app/settings/sound_settings_view.h"
#include "island/island_host.h"
#include "settings_rig.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "support/widget_image.h"
#include "visual/design_tokens.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>

using namespace trelbo;
using namespace trelbo::settingstest;
using namespace Qt::StringLiterals;

namespace {

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// What a user's pick in a menu does: the entry becomes current, then activated() follows.
void pick(QComboBox* picker, int index)
{
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a user's choice, so it
    // is emitted by hand. That happens even when the index stays the same, as when a user picks
    // the current entry again.
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

int indexOf(QComboBox* picker, OrderStyle style)
{
    // The entries carry the style as an int, so the lookup does not depend on their order or text.
    // An absent style gives -1.
    return picker->findData(int(style));
}

// A rig whose replays are counted from the first content on.
struct Counted {
    SettingsRig rig;
    ReplayCounter replays;

    explicit Counted(bool staging = false) : rig(staging)
    {
        // Connected before the first show(), so the very first replay is counted. Each rebuild
        // brings a new preview store, which is followed in turn while the count runs on across all
        // of them. The lambda holds this, so a Counted must stay where it was made.
        QObject::connect(&rig.controller, &SettingsController::contentBuilt,
                         [this](SettingsView* view) { replays.follow(view->preview()); });
    }
    // Looked up on every call, because a rebuild replaces the pane; a reference kept from before
    // would point into the old content.
    AlertsPane& alerts() { return *rig.controller.view()->alertsPane(); }
};

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row, so the check is in place
    // for every one of them.
    void init() { test::failOnPaintingWarnings(); }

    void firstShowOpensOnAlertsAndPlaysThePreviewOnce()
    {
        Counted c;
        SettingsView& view = c.rig.show();
        QWidget& window = *c.rig.controller.window();

        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), QSize(780, 700));
        QCOMPARE(window.windowTitle(), u"Trelbo Settings"_s);
        QCOMPARE(view.selectedSection(), SettingsSection::alerts);
        QCOMPARE(view.panes()->currentWidget(), view.alertsPane());
        QCOMPARE(view.sidebarButton(SettingsSection::alerts)->accessibleDescription(), u"Selected"_s);
        QCOMPARE(view.sidebarButton(SettingsSection::display)->accessibleDescription(), QString());
        // Nothing asked for a replay here: building and showing the content plays the preview by
        // itself.
        QCOMPARE(c.replays.count, 1);
        // Silent, on the sample day, at the small amount.
        QCOMPARE(c.replays.amounts, QList<double>{129});
        QCOMPARE(c.rig.plays(), 0);
        QVERIFY(view.preview().previewOnly());
        QCOMPARE(view.preview().snapshot()->shopName, u"Sample store"_s);
        // The addresses are compared, not the values: the preview has to use the very same
        // preferences object, not a copy that happens to match.
        QCOMPARE(&view.preview().preferences(), &c.rig.preferences);
        // Where the island preview goes: the scaled scene's size, taking no clicks.
        QWidget* slot = c.alerts().stage()->islandSlot();
        // The slot keeps the proportions of the 720 by 280 scene: 516 / 720 is about 0.717, and
        // 280 times that is about 200.7, which makes 201 whole pixels.
        QCOMPARE(slot->size(), QSize(516, 201));
        QVERIFY(slot->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Nothing in any pane takes text for markup.
        for (const QLabel* label : view.findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));

        // A titled staging window.
        SettingsRig staging(true);
        staging.show();
        QCOMPARE(staging.controller.window()->windowTitle(), u"Trelbo Staging Settings"_s);
    }

    // The preview store's idle island, scaled into the stage's slot over the camera notch: its black
    // body reaches beyond the notch, where the stage's green ground would show without it.
    void theStageShowsThePreviewIsland()
    {
        Counted c;
        SettingsView& view = c.rig.show();
        // Showing the window started the preview alert. Thirty seconds on the manual clock end it,
        // so the island measured below is the idle one.
        c.rig.base.scheduler.advance(std::chrono::seconds(30));
        QVERIFY(!view.preview().activeAlert());
        PreviewStage& stage = *c.alerts().stage();
        IslandHost& island = *stage.island();
        QCOMPARE(island.parentWidget(), stage.islandSlot());
        QCOMPARE(island.size(), QSize(516, 201));
        QCOMPARE(island.scale(), PreviewStage::scale);
        QCOMPARE(island.view().sceneSize(), QSizeF(720, 280));
        QCOMPARE(island.view().notch(), PreviewStage::notch);

        const QSizeF body = island.view().presentedSize();
        // More than 16 wider means more than 8 beyond the notch on each side, if both are centred.
        // With a notch of 200, say, the body reaches over 108 from the middle, and the samples
        // taken 8 inside its edges lie over 100 out, past the notch.
        QVERIFY(body.width() > PreviewStage::notch.width + 16);
        const QPointF slot = stage.islandSlot()->pos();
        // Turns scene coordinates into stage coordinates: scale first, then add the slot's corner.
        // The scene is 720 wide, so x = 360 is its middle.
        const auto inSlot = [&](QPointF canvas) { return slot + canvas * PreviewStage::scale; };
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = test::widgetImage(stage, ratio, DS::bg());
            for (const double x : {360 - body.width() / 2 + 8, 360.0, 360 + body.width() / 2 - 8})
                QCOMPARE(test::pixelAt(image, inSlot({x, body.height() / 2})), QColor(Qt::black));
            // The ground beside the island and below it.
            for (const QPointF ground : {QPointF(12, 100), inSlot({360, 240})}) {
                const QColor colour = test::pixelAt(image, ground);
                // Asks for green as the strongest channel, not for one exact colour. Black, with
                // its equal channels, fails, so an island spreading over the ground would be
                // noticed.
                QVERIFY2(colour.green() > colour.red() && colour.green() > colour.blue(), qPrintable(colour.name()));
            }
        }
    }

    void aSectionRebuildsTheContentInTheSameWindow()
    {
        Counted c;
        SettingsView& first = c.rig.show();
        QWidget* window = c.rig.controller.window();
        const QPoint position = window->pos();
        // Moves the amount away from its default and causes the second replay, so the reset after
        // the rebuild can be told from a value that never changed.
        first.setBigPreview(true);
        QCOMPARE(c.replays.count, 2);
        // A QPointer turns null when its object is deleted, so it can still be asked at the end,
        // when the plain reference no longer can.
        const QPointer<Store> oldPreview = &first.preview();

        SettingsView& second = c.rig.show(SettingsSection::account);
        QCOMPARE(c.rig.controller.window(), window);
        QCOMPARE(window->pos(), position);
        // The old view is still alive at this point, so the new one cannot have been given the
        // same address.
        QVERIFY(&second != &first);
        QCOMPARE(second.selectedSection(), SettingsSection::account);
        QCOMPARE(second.panes()->currentWidget(), second.accountPane());
        // The amount is back at 129, on a new preview store that played once as it appeared.
        QVERIFY(!second.bigPreview());
        QVERIFY(c.alerts().chip(false)->isChecked());
        QCOMPARE(c.alerts().chip(false)->kind(), TrelboButton::Kind::primary);
        QVERIFY(&second.preview() != oldPreview.data());
        // One replay for the first content, one for the big amount and one for the new content.
        QCOMPARE(c.replays.count, 3);
        QCOMPARE(c.replays.amounts.last(), 129);
        // The old content and its preview store go on a later turn.
        QTest::qWait(0);
        // Deferred deletions wait for control to return to the event loop, which does not happen
        // inside a test function, so they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(oldPreview.isNull());
    }

    void aClosedWindowComesBackAsItWas()
    {
        Counted c;
        SettingsView& view = c.rig.show(SettingsSection::display);
        view.select(SettingsSection::general);
        c.rig.controller.close();
        QVERIFY(!c.rig.controller.window()->isVisible());

        // Without a section, show() brings back the view it already has, with the pane chosen
        // before closing. Passing a section would build a new view.
        SettingsView& again = c.rig.show();
        QCOMPARE(&again, &view);
        QVERIFY(c.rig.controller.window()->isVisible());
        QCOMPARE(again.selectedSection(), SettingsSection::general);
        QCOMPARE(again.panes()->currentWidget(), again.generalPane());
    }

    void closingStopsAPlayingPreviewOnly()
    {
        SettingsRig rig;
        rig.show();
        // Counts the stops logged so far. The checks compare it with an earlier reading, so stops
        // from setting up do not matter.
        const auto stops = [&rig] { return rig.base.log->calls.count(u"stop"_s); };

        rig.sounds.preview();
        QVERIFY(rig.base.soundSettled());
        QVERIFY(rig.sounds.previewing());
        const qsizetype before = stops();
        rig.controller.close();
        QCOMPARE(stops(), before + 1);
        QVERIFY(!rig.sounds.previewing());

        // Nothing to stop: nothing else happens, and an alert's sound plays on.
        rig.show();
        const int plays = rig.plays();
        // This alert belongs to the real store, not to the sound preview, so closing the window
        // must leave it alone.
        rig.store.testAlert();
        QCOMPARE(rig.plays(), plays + 1);
        const qsizetype playing = stops();
        rig.controller.close();
        QCOMPARE(stops(), playing);
    }

    void keyboardFocusMovingThroughTheSidebarSwitchesPanes()
    {
        SettingsRig rig;
        SettingsView& view = rig.show();
        QWidget* window = rig.controller.window();
        // QApplication::focusWidget() reports the focus of the active window, so the window must
        // be active before any focus check means something.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), view.sidebarButton(SettingsSection::alerts));

        // The arrow keys move through the sidebar, as Linux sidebars do; Tab leaves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), view.sidebarButton(SettingsSection::display));
        // Moving the focus is enough to select: no Enter or Space is sent.
        QCOMPARE(view.selectedSection(), SettingsSection::display);
        QCOMPARE(view.panes()->currentWidget(), view.displayPane());
        QVERIFY(view.sidebarButton(SettingsSection::display)->selected());
        QVERIFY(!view.sidebarButton(SettingsSection::alerts)->selected());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        // End goes to the last section, account, and Up from there to general.
        QCOMPARE(view.selectedSection(), SettingsSection::account);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(view.selectedSection(), SettingsSection::general);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab leaves the sidebar for the shown pane, and Backtab returns to the button of the
        // selected section, so neither changes the selection.
        QVERIFY(view.generalPane()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(view.selectedSection(), SettingsSection::general);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), view.sidebarButton(SettingsSection::general));

        // A click selects too.
        click(view.sidebarButton(SettingsSection::account));
        QCOMPARE(view.panes()->currentWidget(), view.accountPane());
    }

    void withoutAnAccountThereIsNoAccountSection()
    {
        // Only a store made for previews has none.
        SettingsRig rig(false, storetest::Rig::Kind::preview);
        QCOMPARE(rig.store.account(), nullptr);
        // Asks for the very section that is missing: the view falls back to alerts, and both the
        // button and the pane are null, not just hidden.
        SettingsView& view = rig.show(SettingsSection::account);
        QCOMPARE(view.sidebarButton(SettingsSection::account), nullptr);
        QCOMPARE(view.accountPane(), nullptr);
        QCOMPARE(view.selectedSection(), SettingsSection::alerts);
    }

    void pickingAnotherStyleStoresItAndReplaysOnce()
    {
        Counted c;
        c.rig.show();
        QComboBox* styles = c.alerts().stylePicker();
        QCOMPARE(styles->count(), int(c.rig.preferences.availableStyles().size()));
        QCOMPARE(styles->currentText(), title(c.rig.preferences.orderStyle()));

        // The count below relies on receipt not being the style at the start; picking the current
        // style would not replay.
        pick(styles, indexOf(styles, OrderStyle::receipt));
        QCOMPARE(c.rig.preferences.orderStyle(), OrderStyle::receipt);
        QCOMPARE(c.rig.base.defaults.string(u"orderStyle"), u"receipt"_s);
        QCOMPARE(c.replays.count, 2);
        QCOMPARE(c.rig.controller.view()->preview().activeAlert()->style, OrderStyle::receipt);
        QCOMPARE(c.alerts().styleDetail()->text(), detail(OrderStyle::receipt));

        // The same style again, or another icon: no replay.
        pick(styles, indexOf(styles, OrderStyle::receipt));
        QComboBox* icons = c.alerts().iconPicker();
        pick(icons, icons->findData(int(OrderIcon::box)));
        // The icon is stored, yet the count stays at 2: only the style change replayed.
        QCOMPARE(c.rig.preferences.orderIcon(), OrderIcon::box);
        QCOMPARE(c.replays.count, 2);
    }

    void theBigAmountReplaysAndSetsTheNextTest()
    {
        Counted c;
        c.rig.show();
        AlertsPane& pane = c.alerts();
        QCOMPARE(pane.chipGroup()->accessibleName(), u"Preview order amount"_s);

        click(pane.chip(true));
        QVERIFY(c.rig.controller.view()->bigPreview());
        QVERIFY(pane.chip(true)->isChecked());
        QVERIFY(!pane.chip(false)->isChecked());
        QCOMPARE(pane.chip(true)->kind(), TrelboButton::Kind::primary);
        QCOMPARE(pane.chip(false)->kind(), TrelboButton::Kind::chip);
        QCOMPARE(c.replays.amounts, (QList<double>{129, 389}));

        // Choosing it again is no change; the replay button always starts over.
        click(pane.chip(true));
        // A second click does not uncheck the chip, so one amount stays chosen.
        QVERIFY(pane.chip(true)->isChecked());
        QCOMPARE(c.replays.count, 2);
        click(pane.replayButton());
        QCOMPARE(c.replays.amounts, (QList<double>{129, 389, 389}));
        QCOMPARE(pane.replayButton()->accessibleName(), u"Replay preview"_s);

        click(pane.testButton());
        QVERIFY(c.rig.store.activeAlert());
        // The chosen amount reaches beyond the preview: the real store's test order carries 389 as
        // well.
        QCOMPARE(c.rig.store.activeAlert()->order.amount, 389);
        QVERIFY(c.rig.store.activeAlert()->order.test);
    }

    // A test asked for here, or elsewhere (the menu, the preview window, the setup guide).
    void theTestButtonWaitsForAPendingTest_data()
    {
        // Qt Test runs the test of the same name once per row, with QFETCH reading the column.
        QTest::addColumn<bool>("here");
        QTest::newRow("from the pane") << true;
        QTest::newRow("from elsewhere") << false;
    }

    void theTestButtonWaitsForAPendingTest()
    {
        QFETCH(bool, here);
        Counted c;
        c.rig.show();
        TrelboButton* test = c.alerts().testButton();
        QCOMPARE(test->text(), u"Test order"_s);

        // A live order on screen: the test queues behind it, and the button waits for it.
        c.rig.account.deliver(storetest::liveOrder(u"live-1"_s, 40), 1);
        QCOMPARE(c.rig.shown(), u"live-1"_s);
        if (here)
            click(test);
        else
            c.rig.store.testAlert();
        QCOMPARE(c.rig.shown(), u"live-1"_s);
        // The button already waits while the test is only queued, before it is on screen.
        QCOMPARE(test->text(), u"Playing test…"_s);
        QVERIFY(!test->isEnabled());

        // The live order runs its full length and the gap passes before the queued test appears.
        // One more alertLength then ends the test and frees the button.
        c.rig.base.scheduler.advance(alertLength + gap);
        QVERIFY(c.rig.shown().startsWith(u"test-"));
        QVERIFY(!test->isEnabled());
        c.rig.base.scheduler.advance(alertLength);
        QVERIFY(!c.rig.store.activeAlert());
        QCOMPARE(test->text(), u"Test order"_s);
        QVERIFY(test->isEnabled());
    }

    // The service demanding an update opens the account section anew, which rebuilds the content:
    // the deletion confirmation and the sound file dialog of the old content go with it, rather
    // than staying open with nothing behind their buttons.
    void dialogsGoWithTheContentTheyBelongTo()
    {
        SettingsRig rig;
        rig.change(paired(Phase::connected));
        SettingsView& first = rig.show(SettingsSection::account);
        QPointer<QMessageBox> box;
        // The factory hands the test the box that the pane opens. The click returns with the box
        // still visible, so it is shown without blocking.
        first.accountPane()->setConfirmFactory([&](QWidget* parent) {
            box = new QMessageBox(parent);
            return box.data();
        });
        click(first.accountPane()->deleteButton());
        QVERIFY(box && box->isVisible());
        QPointer<QFileDialog> dialog;
        SoundSettingsView* sound = first.alertsPane()->soundBlock();
        sound->setDialogFactory([&](QWidget* parent) {
            dialog = new QFileDialog(parent);
            // Keeps the dialog a Qt widget, not the platform's own.
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            return dialog.data();
        });
        sound->chooseFile();
        QVERIFY(dialog && dialog->isVisible());

        const QPointer<SettingsView> old = &first;
        SettingsView& second = rig.show(SettingsSection::account);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        // Either outcome will do: the box was deleted with its parent, which clears the pointer,
        // or it still exists but is hidden.
        QVERIFY(!box || !box->isVisible());
        QVERIFY(!dialog || !dialog->isVisible());
        QVERIFY(!second.accountPane()->deleting());
        QVERIFY(second.alertsPane()->soundBlock()->chooseButton()->isEnabled());
        turn();
        // Losing the confirmation box must not count as a yes: no deletion request is made.
        QVERIFY(!rig.account.calls.contains(u"deleteAccount"_s));
    }

    void changesFromElsewhereReplayWhileHidden()
    {
        Counted c;
        c.rig.show();
        c.rig.controller.close();
        // Closing adds no replay, so the first content's one is the starting point for the counts
        // below.
        QCOMPARE(c.replays.count, 1);

        // The tray menu's style, and a new feature set: each a replay, the same value none.
        c.rig.preferences.setOrderStyle(OrderStyle::tally);
        QCOMPARE(c.replays.count, 2);
        c.rig.preferences.setOrderStyle(OrderStyle::tally);
        QCOMPARE(c.replays.count, 2);
        ReleaseFeatures more = ReleaseFeatures::v1();
        more.additionalStyles.insert(OrderStyle::coin);
        // The style stays tally, so this replay comes from the changed feature set alone.
        c.rig.preferences.setFeatures(more);
        QCOMPARE(c.replays.count, 3);
        c.rig.preferences.setFeatures(more);
        QCOMPARE(c.replays.count, 3);
        // The style picker follows the new feature set.
        QVERIFY(indexOf(c.alerts().stylePicker(), OrderStyle::coin) >= 0);
        // The new entries must not move the selection: tally is still current.
        QCOMPARE(c.alerts().stylePicker()->currentData().toInt(), int(OrderStyle::tally));
    }
};

// Supplies a main() that creates the application and runs the private slots. The .moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(SettingsWindowTest)
#include "tst_settings_window.moc"
