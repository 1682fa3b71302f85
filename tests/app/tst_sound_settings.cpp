/*
 * These tests drive a sound settings view built on a real controller and preferences object whose
 * output is recorded and whose files go to a temporary folder. Input reaches the view as mouse,
 * key and wheel events or as direct preference changes; results are read from the widgets, the
 * preferences, the output log and the defaults file on disk. Comparing the preference with the
 * file shows when a volume is merely in force and when it has been written. Most tests set
 * preferences first and then show the view, since the view has to be built from them. Imports
 * finish asynchronously, so those tests wait on signals or poll.
 */
#include "app/controls/notice.h"
#include "app/controls/switch_toggle.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/sound_settings_view.h"
#include "store/store_rig.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Registers the enum as a metatype, so that a test table can hold it as a column and QFETCH can
// read it back by type.
Q_DECLARE_METATYPE(trelbo::OrderSound)

namespace {

// Goes through normal mouse delivery, so a disabled button ignores the click; the dialog test
// relies on this when it clicks the choose button a second time.
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The sound block of a real controller (its output recorded, files in a temporary folder), shown.
struct Block {
    // The member order matters: the two references below point into the rig, so it must be built
    // first, and the view, declared last, is destroyed before the controller it uses.
    storetest::Rig rig{storetest::Rig::Kind::preview};
    Preferences& preferences = rig.preferences;
    SoundController& sounds = *rig.sounds;
    // Empty until show() runs. A test may reset it to destroy the view while the controller and
    // preferences live on.
    std::optional<SoundSettingsView> view;

    // Builds the view from the preferences as they are now, so a test that wants a certain
    // starting state sets it before this call. A second call would destroy the earlier view and
    // leave pointers to its widgets dangling.
    SoundSettingsView& show()
    {
        view.emplace(sounds);
        // The widgets count as shown, so isVisible() and layout work, but no window appears on the
        // screen and the view does not become the active window.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(536, 260);
        view->show();
        return *view;
    }

    // Needs show() first, since it reads the picker of the existing view.
    QStringList entries() const
    {
        QStringList titles;
        for (int i = 0; i < view->soundPicker()->count(); ++i)
            titles.append(view->soundPicker()->itemText(i));
        return titles;
    }
};

// The volume as the defaults file holds it.
double storedVolume(const Block& block)
{
    // The file is opened afresh on each call, so the result is what has reached the disk and not
    // what Preferences holds in memory.
    QFile file(block.rig.dir.filePath(u"dev.test.json"_s));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A volume lies between 0 and 1, so -1 cannot be mistaken for one: it stands for a file that
    // cannot be opened, a missing key or a value that is no number.
    return QJsonDocument::fromJson(file.readAll()).object().value(u"soundVolume"_s).toDouble(-1);
}

// Where the slider's knob is, in its own coordinates.
QPoint knobCenter(QSlider* slider)
{
    // The style option is filled in by hand because QSlider's own initStyleOption is protected.
    // The style then works out the handle's rectangle from the range and position, so the point
    // stays right for different widths and styles.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Asks the accessibility interface, as a screen reader would, which may give a different text from
// the visible label.
QString accessibleValue(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
}

} // namespace

class SoundSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theChoiceAndItsDetail_data()
    {
        QTest::addColumn<OrderSound>("choice");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("detail");

        // Without an imported file and with another choice than custom, the picker has its four
        // fixed entries; a file or the custom choice adds a fifth.
        QTest::newRow("built-in") << OrderSound::chime << QString() << QString() << 4 << u"Built-in · Chime"_s;
        QTest::newRow("automatic") << OrderSound::automatic << QString() << QString() << 4
                                   << u"Uses an existing local sound when available, otherwise Till-bop."_s;
        // The imported file adds the fifth entry, but the detail line describes the sound that is
        // chosen, so door.wav does not appear in it.
        QTest::newRow("imported, built-in chosen")
            << OrderSound::register_ << u"a.wav"_s << u"door.wav"_s << 5 << u"Built-in · Till-bop"_s;
        // A label is shown as it stands, never as markup.
        QTest::newRow("imported and chosen") << OrderSound::custom << u"a.wav"_s << u"<b>x</b>.wav"_s << 5
                                             << u"<b>x</b>.wav"_s;
        // The custom entry stays although no file is recorded, so the picker can still show the
        // current choice, and the detail falls back to a general sentence.
        QTest::newRow("custom without a file") << OrderSound::custom << QString() << QString() << 5
                                               << u"Custom sound · saved locally"_s;
    }

    void theChoiceAndItsDetail()
    {
        QFETCH(OrderSound, choice);
        QFETCH(QString, filename);
        QFETCH(QString, label);
        Block block;
        block.preferences.setImportedSoundFilename(filename);
        block.preferences.setImportedSoundLabel(label);
        block.preferences.setOrderSound(choice);
        SoundSettingsView& view = block.show();

        // The cast is needed because QTEST compares with the column's own type, which is int,
        // while a list's size is a qsizetype.
        QTEST(int(block.entries().size()), "entries");
        QCOMPARE(block.entries().mid(0, 4), (QStringList{u"Automatic"_s, u"Till-bop"_s, u"Chime"_s, u"Pop"_s}));
        QCOMPARE(view.soundPicker()->currentText(), title(choice));
        QTEST(view.detail()->text(), "detail");
        // text() returns the same string whatever the format, so the row with <b> proves nothing
        // about display by itself; the format has to be checked too.
        QCOMPARE(view.detail()->textFormat(), Qt::PlainText);
        // The remove button depends on the file and not on the choice: it shows for a.wav while
        // Till-bop is chosen, and is hidden for custom without a file.
        QCOMPARE(view.removeButton()->isVisible(), !filename.isEmpty());
    }

    void pickingASoundWritesItOnce()
    {
        Block block;
        SoundSettingsView& view = block.show();
        QSignalSpy written(&block.preferences, &Preferences::orderSoundChanged);
        QComboBox* picker = view.soundPicker();

        const int chime = picker->findData(int(OrderSound::chime));
        // Setting the index from code does not emit activated, which QComboBox keeps for the
        // user's own choice, so the signal is emitted by hand below.
        picker->setCurrentIndex(chime);
        Q_EMIT picker->activated(chime);
        QCOMPARE(block.preferences.orderSound(), OrderSound::chime);
        // Picking it again is no change.
        Q_EMIT picker->activated(chime);
        // One write in total covers both activations and the setCurrentIndex before them.
        QCOMPARE(written.count(), 1);
        QCOMPARE(view.detail()->text(), u"Built-in · Chime"_s);
    }

    void soundOffDisablesTheVolumeAndPreviewOnly()
    {
        Block block;
        block.preferences.setImportedSoundFilename(u"a.wav"_s);
        SoundSettingsView& view = block.show();
        QVERIFY(view.volumeRow()->isEnabled());
        QVERIFY(view.previewButton()->isEnabled());

        click(view.toggle());
        QVERIFY(!block.preferences.playOrderSound());
        QVERIFY(!view.toggle()->isChecked());
        QVERIFY(!view.volumeRow()->isEnabled());
        QVERIFY(!view.volumeSlider()->isEnabled());
        QVERIFY(!view.previewButton()->isEnabled());
        // Choosing, importing and removing a sound stay possible while it is off, so the user can
        // prepare it before turning it on.
        QVERIFY(view.soundPicker()->isEnabled());
        QVERIFY(view.chooseButton()->isEnabled());
        QVERIFY(view.removeButton()->isEnabled());
        QCOMPARE(view.toggle()->accessibleName(), u"Play order sound"_s);

        // Volume 0 with the sound on: the preview stays off.
        click(view.toggle());
        // The volume is changed through the preferences and not the slider, so this also shows
        // that the view follows a change made elsewhere. The row stays enabled, or the user could
        // not raise the volume again.
        block.preferences.setSoundVolume(0);
        QVERIFY(view.volumeRow()->isEnabled());
        QCOMPARE(view.percentLabel()->text(), u"0%"_s);
        QVERIFY(!view.previewButton()->isEnabled());
    }

    void thePreviewButtonStopsWhatItStarted()
    {
        Block block;
        SoundSettingsView& view = block.show();
        QCOMPARE(view.previewButton()->text(), u"Preview sound"_s);
        click(view.previewButton());
        // The start of the preview is read after the rig reports that the sound has settled; the
        // stop below is checked straight after the click, without waiting.
        QVERIFY(block.rig.soundSettled());
        QVERIFY(block.sounds.previewing());
        QCOMPARE(view.previewButton()->text(), u"Stop preview"_s);
        click(view.previewButton());
        QVERIFY(!block.sounds.previewing());
        QCOMPARE(view.previewButton()->text(), u"Preview sound"_s);
    }

    void theVolumeReadsAsAWholePercentage_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<int>("percent");
        QTest::newRow("0") << 0.0 << 0;
        // 0.29, 0.57 and 0.58 times 100 fall just below the whole number.
        QTest::newRow("0.29") << 0.29 << 29;
        QTest::newRow("0.4") << 0.4 << 40;
        QTest::newRow("0.57") << 0.57 << 57;
        QTest::newRow("0.58") << 0.58 << 58;
        // 99.9 is cut to 99, so a volume just short of full does not read as full. Together with
        // 0.29 this rules out both simple ways: plain truncation would give 28 there, and rounding
        // to the nearest would give 100 here.
        QTest::newRow("0.999") << 0.999 << 99;
        QTest::newRow("1") << 1.0 << 100;
    }

    void theVolumeReadsAsAWholePercentage()
    {
        QFETCH(double, volume);
        QFETCH(int, percent);
        Block block;
        block.preferences.setSoundVolume(volume);
        SoundSettingsView& view = block.show();
        const QString number = QString::fromStdString(std::to_string(percent));

        QCOMPARE(view.percentLabel()->text(), number + u'%');
        // The label, the slider and the accessible text must agree on one whole number, or a drag
        // would start from another value than the one shown.
        QCOMPARE(view.volumeSlider()->value(), percent);
        QCOMPARE(view.volumeSlider()->accessibleName(), u"Order sound volume"_s);
        QCOMPARE(accessibleValue(view.volumeSlider()), number + u" percent"_s);
    }

    void movingTheSliderSetsTheVolume()
    {
        Block block;
        SoundSettingsView& view = block.show();
        // The slider is not held down here, so this takes the path of a single step and not that
        // of a drag: 57 becomes 57 / 100.0, which is 0.57.
        view.volumeSlider()->setValue(57);
        QCOMPARE(block.preferences.soundVolume(), 0.57);
        QCOMPARE(view.percentLabel()->text(), u"57%"_s);
        QCOMPARE(accessibleValue(view.volumeSlider()), u"57 percent"_s);
    }

    // A drag is heard at once: the volume follows the knob (a playing preview with it, "Preview
    // sound" off at 0), while the defaults file (each write an fsync) is written once, where the
    // drag ends; a key or a wheel step stores each step.
    void aDragIsHeardAtOnceAndWrittenWhereItEnds()
    {
        Block block;
        // This value reaches the file before the drag begins and serves as the marker below: as
        // long as the file reads 0.6, the drag has not been written.
        block.preferences.setSoundVolume(0.6);
        SoundSettingsView& view = block.show();
        QSlider* slider = view.volumeSlider();
        block.sounds.preview();
        QVERIFY(block.rig.soundSettled());
        QVERIFY(block.sounds.previewing());
        // Drops what starting the preview logged, so that the last entry and the search for "stop"
        // below speak of the drag alone.
        block.rig.log->calls.clear();

        const QPoint knob = knobCenter(slider);
        // The press has to land on the knob. On the groove a style may step by a page or jump
        // instead of starting a drag, which the next check would catch.
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        QVERIFY(slider->isSliderDown());
        // Ten moves of 4 pixels each. After each one the label, the preference and the output must
        // match the slider, while the file must not: at 63, for example, the log ends with "volume
        // 0.63" and the file still holds 0.6.
        for (int dx = 4; dx <= 40; dx += 4) {
            QTest::mouseMove(slider, knob + QPoint(dx, 0));
            QCOMPARE(view.percentLabel()->text(), QString::number(slider->value()) + u"%"_s);
            QCOMPARE(block.preferences.soundVolume(), slider->value() / 100.0);
            QCOMPARE(block.rig.log->calls.last(), u"volume "_s + QString::number(slider->value() / 100.0));
            QCOMPARE(storedVolume(block), 0.6);
        }
        QVERIFY(slider->value() > 60);
        QVERIFY(block.sounds.previewing());
        // Down to nothing: the preview ends and cannot start again.
        QTest::mouseMove(slider, QPoint(-40, knob.y()));
        // The move went to x = -40, left of the slider, but the pressed slider keeps following the
        // mouse and clamps the value to its minimum.
        QCOMPARE(slider->value(), 0);
        QVERIFY(!block.sounds.previewing());
        QVERIFY(block.rig.log->calls.contains(u"stop"_s));
        QVERIFY(!view.previewButton()->isEnabled());
        QCOMPARE(storedVolume(block), 0.6);
        // Still the same drag: coming back above 0 enables the preview button again without a
        // release.
        QTest::mouseMove(slider, knob + QPoint(20, 0));
        const int dragged = slider->value();
        QVERIFY(dragged > 0);
        QVERIFY(view.previewButton()->isEnabled());
        // Released at the point of the last move, so the value does not change and the release
        // alone accounts for the write.
        QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(20, 0));
        QCOMPARE(storedVolume(block), dragged / 100.0);
        QCOMPARE(block.preferences.soundVolume(), dragged / 100.0);

        slider->setFocus();
        // The knob is up now, so each key press moves by 1 and is in the file as soon as the call
        // returns. Checking after each press shows that the two steps are not gathered into one
        // write.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(storedVolume(block), (dragged + 1) / 100.0);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(storedVolume(block), (dragged + 2) / 100.0);
        QCOMPARE(block.preferences.soundVolume(), (dragged + 2) / 100.0);
        QCOMPARE(view.percentLabel()->text(), QString::number(dragged + 2) + u"%"_s);
    }

    // A drag that never sees its release is stored all the same: when the knob rests, and when
    // the block goes (the settings window rebuilds its content).
    void aDragWithoutARelease_data()
    {
        QTest::addColumn<bool>("blockGoes"); // else the knob is held still
        QTest::newRow("the block goes") << true;
        QTest::newRow("the knob rests") << false;
    }

    void aDragWithoutARelease()
    {
        QFETCH(bool, blockGoes);
        Block block;
        block.preferences.setSoundVolume(0.2);
        SoundSettingsView& view = block.show();
        QSlider* slider = view.volumeSlider();
        const QPoint knob = knobCenter(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        QTest::mouseMove(slider, knob + QPoint(60, 0));
        const int dragged = slider->value();
        // Without this check a drag that did nothing would pass, because the file would already
        // hold the 0.2 it is compared with.
        QVERIFY(dragged > 20);
        if (blockGoes) {
            // Destroys the view with the knob still held. The file is read at once, so the write
            // must happen during destruction; the slider pointer dangles from here on, which is
            // why its value was read before.
            block.view.reset();
            QCOMPARE(storedVolume(block), dragged / 100.0);
        } else {
            // Polls the file for up to 30 seconds without sending any further event to the slider.
            QTRY_COMPARE_WITH_TIMEOUT(storedVolume(block), dragged / 100.0, 30'000);
            // The knob is still down, so the write came from the rest and not from an unnoticed
            // release.
            QVERIFY(slider->isSliderDown());
        }
    }

    // Scrolling the page over the slider scrolls the page: the wheel moves the volume only once
    // the slider has the keyboard focus (a click or Tab gives it).
    void theWheelMovesTheVolumeOnlyWithTheFocus()
    {
        Block block;
        // At 100 the slider has room to go down, the direction in which the wheel is turned below,
        // so an unwanted change would show.
        block.preferences.setSoundVolume(1);
        // Shown on the offscreen platform, so that it can be active and the slider have the focus.
        QScrollArea page;
        // The page takes ownership of this widget, and the layout makes the view its child. As the
        // page is declared after the block, it goes first, and the view with it, while the
        // controller still exists.
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        // With 600 pixels above and below the view in a page 400 high, the slider starts out of
        // sight and there is still room to scroll once it has been brought into view.
        stack->addSpacing(600);
        auto* view = new SoundSettingsView(block.sounds);
        stack->addWidget(view);
        stack->addSpacing(600);
        page.setWidgetResizable(true);
        page.setWidget(content);
        page.resize(560, 400);
        page.show();
        page.activateWindow();
        // A widget has the keyboard focus only in the active window, so the focus checks below
        // mean nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSlider* slider = view->volumeSlider();
        page.ensureWidgetVisible(slider);
        // Neither showing the window nor scrolling to the slider may give it the focus, or the
        // first turn of the wheel would change the volume.
        QVERIFY(!slider->hasFocus());
        const int scrolled = page.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        // Over the slider's middle, as the window system delivers it: only such an event goes on to
        // the parents that the slider leaves it to.
        const auto wheel = [slider](int steps) {
            const QPointF at = QPointF(slider->rect().center());
            // One wheel notch is 120 units, so -2 steps make an angle of -240: down the page, and
            // towards a lower value for the slider.
            QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&event);
            QApplication::instance()->notify(slider, &event);
        };
        wheel(-2);
        QCOMPARE(slider->value(), 100);
        QCOMPARE(storedVolume(block), 1.0);
        QVERIFY(page.verticalScrollBar()->value() > scrolled);
        QVERIFY(!slider->hasFocus());

        // The same wheel event is sent again with the focus as the one difference.
        slider->setFocus(Qt::TabFocusReason);
        QVERIFY(slider->hasFocus());
        wheel(-2);
        // How far a notch moves a slider depends on the system's scroll lines setting, so just the
        // direction is checked. The file is up to date at once, since a wheel step is no drag.
        QVERIFY(slider->value() < 100);
        QCOMPARE(storedVolume(block), slider->value() / 100.0);
    }

    // While a file is being saved the block says so and the preview and the file buttons wait
    // (a dialog cannot open either); all come back once it is done.
    void whileAFileIsSaved()
    {
        Block block;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"bell.wav"_s);
        QVERIFY(fixtures::writeFile(path, fixtures::wavSeconds(1)));
        // An earlier file keeps the remove button visible during the import, so it can be seen to
        // be disabled and not merely hidden.
        block.preferences.setImportedSoundFilename(u"earlier.wav"_s);
        SoundSettingsView& view = block.show();
        QCOMPARE(view.status()->text(), u"Files stay on this computer."_s);
        QVERIFY(view.previewButton()->isEnabled());

        QSignalSpy importing(&block.sounds, &SoundController::importingChanged);
        // A QCoro task runs within the call up to its first suspension, so the importing state and
        // its effects on the view can be checked without returning to the event loop.
        QCoro::Task<> import = block.sounds.importFile(path);
        QVERIFY(block.sounds.importing());
        QCOMPARE(view.status()->text(), u"Saving on this computer…"_s);
        QVERIFY(!view.previewButton()->isEnabled());
        QVERIFY(!view.chooseButton()->isEnabled());
        QVERIFY(view.removeButton()->isVisible());
        QVERIFY(!view.removeButton()->isEnabled());
        QVERIFY(view.toggle()->isEnabled() && view.soundPicker()->isEnabled());
        // Called directly, because a click on the disabled button would not get this far; the
        // method itself must refuse while an import runs.
        view.chooseFile();
        QCOMPARE(view.openDialog(), nullptr);

        // The signal for the start has already been recorded, and wait() returns on the next one,
        // which is the end. It runs the event loop, so the coroutine can resume on this thread.
        QVERIFY(importing.wait(60'000));  // the copy's end, off the main thread
        QVERIFY(!block.sounds.importing());
        QCOMPARE(view.status()->text(), u"Files stay on this computer."_s);
        QVERIFY(view.previewButton()->isEnabled());
        QVERIFY(view.chooseButton()->isEnabled());
        QVERIFY(view.removeButton()->isEnabled());
        // The new import has replaced the earlier one, and the label is the name of the source
        // file.
        QCOMPARE(view.detail()->text(), u"bell.wav"_s);
    }

    void theFileTypesMatchAnyLetterCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        for (const QString& name : {u"x.WAV"_s, u"x.Mp3"_s, u"x.aif"_s, u"x.M4a"_s, u"x.aiff"_s, u"x.CAF"_s})
            QTest::newRow(qPrintable(name)) << name << true;
        // The near misses: the extension must come last (x.wav.txt), must be listed (x.flac) and
        // needs its dot (xwav).
        for (const QString& name : {u"x.txt"_s, u"x.wav.txt"_s, u"x.flac"_s, u"xwav"_s})
            QTest::newRow(qPrintable(name)) << name << false;
    }

    // Globs as GTK and portal dialogs take them: case-sensitive.
    void theFileTypesMatchAnyLetterCase()
    {
        QFETCH(QString, name);
        // One matching glob is enough. fromWildcard anchors its pattern, so x.wav.txt cannot match
        // by its middle, and the case-sensitive option leaves both letter cases to the glob
        // itself.
        bool matched = false;
        for (const QString& glob : SoundSettingsView::patterns())
            matched = matched || QRegularExpression::fromWildcard(glob, Qt::CaseSensitive).match(name).hasMatch();
        QTEST(matched, "matches");
    }

    void aFileChosenInTheDialogIsImported()
    {
        Block block;
        SoundSettingsView& view = block.show();
        // Turns null by itself if the dialog is deleted, so the checks below never follow a stale
        // pointer.
        QPointer<QFileDialog> dialog;
        // Starts as a value that neither part of the test expects, so the later comparisons with
        // nullptr and with the window prove that the factory was really called.
        QWidget* given = &view;
        view.setDialogFactory([&](QWidget* parent) {
            given = parent;
            dialog = new QFileDialog(parent);
            // Keeps to Qt's own dialog, which the test can fill in and accept from code; a native
            // one would be run by the platform.
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            return dialog.data();
        });
        // Counts across the cancelled and the accepted dialog: 0 after the first, 2 after the
        // second.
        QSignalSpy importing(&block.sounds, &SoundController::importingChanged);

        // Cancelled: nothing changes, and the button comes back.
        click(view.chooseButton());
        QVERIFY(dialog);
        QCOMPARE(view.openDialog(), dialog.data());
        QCOMPARE(given, nullptr); // no active window: a free-standing dialog
        QVERIFY(!view.chooseButton()->isEnabled());
        QCOMPARE(dialog->windowTitle(), u"Choose an order sound"_s);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), u"Use sound"_s);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(dialog->testOption(QFileDialog::HideNameFilterDetails));
        QCOMPARE(dialog->nameFilters(), QStringList{SoundSettingsView::nameFilter()});
        QVERIFY(dialog->nameFilters().constFirst().startsWith(
            u"WAV, AIFF, MP3, M4A or CAF · up to 30 seconds and 20 MB. Saved only on this computer. (*.[wW][aA][vV] "_s));
        click(view.chooseButton()); // a second dialog never opens
        dialog->reject();
        QVERIFY(view.chooseButton()->isEnabled());
        QCOMPARE(view.openDialog(), nullptr);
        // Lets pending events run first, so an import started late by the cancelled dialog would
        // still be counted.
        QTest::qWait(0);
        QCOMPARE(importing.count(), 0);
        QCOMPARE(block.preferences.orderSound(), OrderSound::automatic);

        // Chosen with an upper-case extension, over the window that is active: imported once.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"x.WAV"_s);
        QVERIFY(fixtures::writeFile(path, fixtures::wavSeconds(1)));
        // The view is never on the screen and so cannot be the active window; this separate window
        // takes that part.
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        click(view.chooseButton());
        QCOMPARE(given, &window);
        dialog->selectFile(path);
        // QFileDialog's accept() is protected, so it is called through QDialog, where it is
        // public. The call is virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(dialog.data())->accept(); // the dialog's own check of the file
        QVERIFY(view.chooseButton()->isEnabled());
        QTRY_COMPARE(block.preferences.orderSound(), OrderSound::custom);
        QTRY_VERIFY(!block.sounds.importing());
        QCOMPARE(importing.count(), 2); // on, then off: one import
        QCOMPARE(view.soundPicker()->currentText(), u"Custom file"_s);
        QCOMPARE(view.detail()->text(), u"x.WAV"_s);
        QVERIFY(view.removeButton()->isVisible());
        block.preferences.setSoundVolume(0.57);
        QCOMPARE(view.percentLabel()->text(), u"57%"_s);

        // A file that is no sound: the controller's sentence shows in the error notice.
        const QString text = folder.filePath(u"notes.wav"_s);
        // The name passes the dialog's filter, so it is the content that must be refused, and by
        // the controller.
        QVERIFY(fixtures::writeFile(text, "not a sound"));
        click(view.chooseButton());
        dialog->selectFile(text);
        static_cast<QDialog*>(dialog.data())->accept();
        QTRY_VERIFY(view.errorNotice()->isVisible());
        QCOMPARE(view.errorNotice()->title(), u"Choose a playable WAV, AIFF, MP3, M4A or CAF audio file."_s);
        // A failed import leaves the earlier imported sound in place.
        QCOMPARE(view.detail()->text(), u"x.WAV"_s);
    }
};

// Creates the QApplication that widgets need. The class with Q_OBJECT is defined in a .cpp, so
// moc's output has to be included after it.
QTEST_MAIN(SoundSettingsTest)
#include "tst_sound_settings.moc"
