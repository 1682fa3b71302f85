/*
 * Drives the display and general settings panes as a user would and checks both what they show and
 * what they store. SettingsRig supplies the displays, stored defaults, process list and login
 * item; a test changes one of these or clicks a control, then reads the pane and the rig. The
 * stored choice and the shown state can differ, as when a display is unplugged or another edition
 * holds the notch, and several checks exist to keep those two apart.
 */
#include "app/controls/login_item_view.h"
#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/settings_divider.h"
#include "app/controls/switch_toggle.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/display_pane.h"
#include "app/settings/display_settings_view.h"
#include "app/settings/general_pane.h"
#include "app/settings/island_ownership_view.h"
#include "settings_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace trelbo;
using namespace trelbo::settingstest;
using namespace Qt::StringLiterals;

namespace {

// Titles come in picker order, so a comparison also fixes which index the tests pass to pick.
QStringList entries(QComboBox* picker)
{
    QStringList titles;
    for (int i = 0; i < picker->count(); ++i)
        titles.append(picker->itemText(i));
    return titles;
}

// setCurrentIndex does not send activated, which Qt keeps for choices made by the user, so it is
// sent by hand. The index is set first so that a handler reading the picker already sees the new
// entry.
void pick(QComboBox* picker, int index)
{
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

// A pane on its own, shown off screen.
template <typename Pane>
Pane& shown(Pane& pane)
{
    // isVisible is true only when all parents are shown too, so a pane has to be shown before the
    // visibility of its parts can be checked.
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(600, 700);
    pane.show();
    return pane;
}

// Expected both at the start and after the chosen display returns, so the note must come back word
// for word.
const QString automaticNote =
    u"Automatic prefers the built-in notch, then the primary display. Other screens use a floating pill below the top bar or panel."_s;

} // namespace

class DisplaySettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChosenDisplayStaysChosenWhileAway()
    {
        SettingsRig rig;
        DisplayPane& pane = *rig.show(SettingsSection::display).displayPane();
        QComboBox* picker = pane.displayBlock()->picker();
        QCOMPARE(picker->accessibleName(), u"Island display"_s);
        QCOMPARE(entries(picker), (QStringList{u"Automatic"_s, u"Color LCD · Built-in"_s, u"DELL U2723QE"_s}));
        QCOMPARE(picker->currentText(), u"Automatic"_s);
        QCOMPARE(pane.displayBlock()->note()->text(), automaticNote);

        // Index 0 is automatic, 1 the built-in display and 2 the external one.
        pick(picker, 2);
        QCOMPARE(rig.displays.selectedID(), external.id);
        QCOMPARE(rig.base.defaults.string(u"islandDisplayID"), external.id);

        // The external display is gone, yet its place in the list is kept by an entry without its
        // name, and that entry stays current.
        rig.displays.refresh({builtIn});
        QCOMPARE(entries(picker), (QStringList{u"Automatic"_s, u"Color LCD · Built-in"_s, u"Disconnected display"_s}));
        QCOMPARE(picker->currentText(), u"Disconnected display"_s);
        QCOMPARE(pane.displayBlock()->note()->text(),
                 u"Using the automatic display until your selected display reconnects."_s);
        // Picking the stand-in keeps the choice.
        pick(picker, 2);
        QCOMPARE(rig.displays.selectedID(), external.id);

        // Reconnecting alone restores the name and the note; nothing is picked in between.
        rig.displays.refresh({builtIn, external});
        QCOMPARE(entries(picker), (QStringList{u"Automatic"_s, u"Color LCD · Built-in"_s, u"DELL U2723QE"_s}));
        QCOMPARE(picker->currentText(), u"DELL U2723QE"_s);
        QCOMPARE(pane.displayBlock()->note()->text(), automaticNote);

        // Back to automatic: the empty choice is stored.
        pick(picker, 0);
        QCOMPARE(rig.base.defaults.string(u"islandDisplayID"), QString());
    }

    void theProductionEditionHasNoStagingSwitch()
    {
        SettingsRig rig;
        DisplayPane& pane = *rig.show(SettingsSection::display).displayPane();
        IslandOwnershipView& block = *pane.ownershipBlock();
        // A rig built without an argument stands for the production edition, where the switch is
        // not created at all instead of being hidden.
        QCOMPARE(block.stagingSwitch(), nullptr);
        QVERIFY(!block.conflictNotice()->isVisible());
        QCOMPARE(block.note()->text(), u"Order alerts appear at your selected display."_s);

        // The rig counts preview requests, so exactly one must arrive for one click.
        click(block.previewButton());
        QCOMPARE(rig.previews, 1);
    }

    void theStagingSwitchStoresAndFollowsOwnership()
    {
        SettingsRig rig(true);
        IslandOwnershipView& block = *rig.show(SettingsSection::display).displayPane()->ownershipBlock();
        QCheckBox* box = block.stagingSwitch();
        // Stops the test here if the switch is missing, before the pointer is used.
        QVERIFY(box);
        QCOMPARE(box->text(), u"Show staging at the notch"_s);
        QVERIFY(!box->isChecked());
        QCOMPARE(block.note()->text(), u"Staging uses a preview window until you enable the notch."_s);

        // One click must change three things together: the stored setting, the box and the note.
        click(box);
        QCOMPARE(rig.base.defaults.boolean(u"stagingNotchEnabled"), true);
        QVERIFY(box->isChecked());
        QCOMPARE(block.note()->text(), u"Order alerts appear at your selected display."_s);

        click(box);
        QCOMPARE(rig.base.defaults.boolean(u"stagingNotchEnabled"), false);
        QVERIFY(!box->isChecked());

        // Another edition started since the last look: the switch is stored, but refused.
        QVERIFY(!rig.proc.add(test::unusedPid, "Trelbo\n").isEmpty());
        click(box);
        // The wish is stored as true while the box stays unchecked: the box shows who holds the
        // notch, not what was asked for.
        QCOMPARE(rig.base.defaults.boolean(u"stagingNotchEnabled"), true);
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isEnabled());
        QVERIFY(block.conflictNotice()->isVisible());
        QCOMPARE(block.conflictNotice()->kind(), Notice::Kind::warning);
        QCOMPARE(block.conflictNotice()->title(), u"Trelbo is using the notch"_s);
        QCOMPARE(block.conflictNotice()->detail(),
                 u"This app stays in a preview window. Quit the other app yourself before switching."_s);
        // The conflict notice takes the place of the note, so the two are not shown together.
        QVERIFY(!block.note()->isVisible());
    }

    void missingObjectsLeaveTheirBlocksOut_data()
    {
        QTest::addColumn<bool>("withDisplays");
        QTest::addColumn<bool>("withOwnership");
        QTest::addColumn<int>("dividers");
        // The divider goes with the ownership block: it stays when the displays are missing and
        // goes when ownership is.
        QTest::newRow("both") << true << true << 1;
        QTest::newRow("no displays") << false << true << 1;
        QTest::newRow("no ownership, no divider") << true << false << 0;
    }

    void missingObjectsLeaveTheirBlocksOut()
    {
        QFETCH(bool, withDisplays);
        QFETCH(bool, withOwnership);
        SettingsRig rig;
        // The pane is built directly because each object can then be passed as null on its own.
        DisplayPane pane(withDisplays ? &rig.displays : nullptr, withOwnership ? rig.ownership.get() : nullptr, false, {});
        shown(pane);
        QCOMPARE(pane.displayBlock() != nullptr, withDisplays);
        QCOMPARE(pane.ownershipBlock() != nullptr, withOwnership);
        // QTEST compares with the "dividers" column without fetching it first. The types must
        // match exactly, so the list size is cast to the column's int.
        QTEST(int(pane.content()->findChildren<SettingsDivider*>().size()), "dividers");
        QCOMPARE(pane.header()->detail()->text(), u"Where the island appears on this computer."_s);
    }

    void theGeneralPaneHoldsLaunchAtLoginAndTheUpdatesNote()
    {
        SettingsRig rig;
        GeneralPane& pane = *rig.show(SettingsSection::general).generalPane();
        QVERIFY(pane.loginBlock());
        QVERIFY(pane.loginBlock()->description()->isVisible());
        // The updates note is found by its text among all labels in the pane.
        const QList<QLabel*> labels = pane.content()->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel* label) {
            return label->text() == u"Check for Updates is in the tray menu."_s;
        }));
        // Only the launch-at-login block's own buttons: nothing that checks for updates.
        for (const TrelboButton* button : pane.content()->findChildren<TrelboButton*>())
            QVERIFY(pane.loginBlock()->isAncestorOf(button));

        // The switch reaches the login item.
        click(pane.loginBlock()->toggle());
        QCOMPARE(rig.loginItems->current, LoginItemStatus::enabled);

        // Without a login item the block is left out, while one divider remains.
        GeneralPane without(nullptr);
        QCOMPARE(without.loginBlock(), nullptr);
        QCOMPARE(without.content()->findChildren<SettingsDivider*>().size(), 1);
    }

private:
    // Qt Test runs private slots only, so a helper in a plain private section is not taken for a
    // test.
    static void click(QAbstractButton* button)
    {
        // A simulated mouse click takes the same path as a real one, so a disabled button would
        // ignore it. The position is relative to the button itself.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};

QTEST_MAIN(DisplaySettingsTest)
#include "tst_display_settings.moc"
