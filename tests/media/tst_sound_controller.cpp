/*
 * Exercises a controller that plays an alert or a preview, picks the sound's file with fallbacks,
 * and imports or removes a custom sound. A play call silences the output at once, has the file
 * read on another thread and starts the clip when the result comes back through the event loop.
 * Tests therefore wait with settled() before they look at the fake output's log, which records
 * each request as text such as "play 0.5s @1", length and volume. Preview ends run on a manual
 * clock that moves only when a test advances it, while file reading takes real time.
 */
#include "model/media/sound_controller.h"
#include "model/texts.h"
#include "support/audio_fixtures.h"
#include "support/fake_sound_output.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace trelbo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The base name of an imported sound in these tests. The controller expects names of this form:
// choiceAndFallback uses "x.wav" as the broken one.
const QString uuid = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;

// Gives an empty array both for an empty file and for one that cannot be opened, so callers cannot
// tell the two apart.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A controller over real files in a temporary folder, a fake output and a manual clock.
struct Rig {
    // Order matters here. Members are built from top to bottom, and the scheduler needs the clock
    // as the preferences need the defaults. They go in reverse, so the controller, declared last,
    // is destroyed before the things it was given, and the folder is removed at the very end.
    QTemporaryDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    UserDefaults defaults{dir.path(), u"dev.test"_s};
    Preferences preferences{defaults, ReleaseFeatures::v1()};
    // The folder for imported sounds comes first, then the folders searched for a tillbop file in
    // order of precedence, then the built-in sounds.
    SoundFiles files{dir.filePath(u"support/Sounds"_s),
                     {dir.filePath(u"support"_s), dir.filePath(u"legacy"_s)},
                     dir.filePath(u"resources"_s)};
    // Shared with the fake output, which the controller owns. Tests can thus still read the log
    // after the controller has been destroyed.
    std::shared_ptr<FakeSoundOutput::Log> log = std::make_shared<FakeSoundOutput::Log>();
    std::unique_ptr<SoundController> controller;

    // Passing false makes a controller that must stay silent whatever the preferences say.
    explicit Rig(bool allowsPlayback = true)
    {
        // Creating support/Sounds also creates support, so of the two legacy folders only the
        // second has to be named.
        for (const QString& folder : {files.resources, files.directory, files.legacyDirectories[1]})
            QDir().mkpath(folder);
        // Distinct lengths tell the sounds apart in the output's log.
        write(u"resources/register.wav"_s, 0.5);
        write(u"resources/chime.wav"_s, 0.3);
        write(u"resources/pop.wav"_s, 0.2);
        controller = std::make_unique<SoundController>(preferences, files, allowsPlayback,
                                                       std::make_unique<FakeSoundOutput>(log), scheduler);
    }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    // Waits until the sound asked for has reached the output, or was given up: its file is read
    // on the controller's own thread.
    [[nodiscard]] bool settled() const
    {
        // Waiting this way keeps the event loop running, without which the loaded sound would not
        // be delivered. It gives false after 60 seconds, and [[nodiscard]] reminds callers to
        // check that.
        return QTest::qWaitFor([this] { return !controller->asking(); }, 60'000);
    }
    void write(const QString& relative, double seconds) const
    {
        fixtures::writeFile(path(relative), fixtures::wavSeconds(seconds));
    }
    // The file whose bytes the output played last, relative to the folder; "" when none.
    QString lastPlayed() const
    {
        if (log->clips.isEmpty())
            return {};
        // Goes through the candidates for the current preferences and returns the first with the
        // same bytes, so call it before changing the choice or the files. The isFile() test keeps
        // it from opening the fifo of one test, which would block until somebody writes to it.
        for (const QString& candidate : files.candidates(preferences.orderSound(), preferences.importedSoundFilename())) {
            if (QFileInfo(candidate).isFile() && readAll(candidate) == log->clips.last().data)
                return QDir(dir.path()).relativeFilePath(candidate);
        }
        // A clip was played, but no candidate has its bytes. The answer differs from "" so that a
        // failed comparison shows which of the two happened.
        return u"?"_s;
    }
};

// The nice value of each thread of this process, by thread id.
QMap<QString, int> threadNiceness()
{
    QMap<QString, int> niceness;
    const QDir tasks(u"/proc/self/task"_s);
    // Linux has one folder per thread here, named by thread id. A thread may end between the
    // listing and the reading; its data is then empty and the size check skips it.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The thread's name may itself contain spaces or parentheses, so the split starts after
        // the last closing one.
        const QByteArray stat = readAll(tasks.filePath(task + u"/stat"_s));
        // After the name in parentheses: state, then the fields from the 4th on; nice is the 19th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        // The first piece is field 3, so field n is at index n - 3 and the 19th at 16.
        if (fields.size() > 16)
            niceness.insert(task, fields[16].toInt());
    }
    return niceness;
}

} // namespace

// Each test, and each row of a table, builds its own Rig, so preferences, files and log start
// afresh.
class SoundControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void silentWhenSwitchedOffOrMuted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sound off") << u"off"_s;
        QTest::newRow("volume 0") << u"mute"_s;
        QTest::newRow("playback not allowed") << u"forbidden"_s;
    }

    void silentWhenSwitchedOffOrMuted()
    {
        QFETCH(QString, how);
        // Only the "forbidden" row builds a controller without permission to play; the other rows
        // silence theirs through the preferences further down.
        Rig rig(how != u"forbidden");
        // A message from before stays.
        rig.preferences.setOrderSound(OrderSound::chime);
        // With the chosen file gone, the first alert falls back to another sound and leaves a
        // message, which the later silent calls must not clear.
        QFile::remove(rig.path(u"resources/chime.wav"_s));
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        if (how == u"off")
            rig.preferences.setPlayOrderSound(false);
        if (how == u"mute")
            rig.preferences.setSoundVolume(0);
        // Taken after the preference has changed, so the comparison at the end covers only the two
        // play calls that follow.
        const std::optional<QString> before = rig.controller->message();
        rig.log->calls.clear();

        rig.controller->playAlert();
        rig.controller->preview();
        // Checked without waiting: a silent call must not even send for the file.
        QVERIFY(!rig.controller->asking());
        // A silent call still stops whatever is playing, so each of the two leaves one "stop" and
        // no "play".
        QCOMPARE(rig.log->calls, (QStringList{u"stop"_s, u"stop"_s}));
        QCOMPARE(rig.controller->message(), before);
        QVERIFY(!rig.controller->previewing());
        // In the other rows the first alert, made before the switch, did hand over a clip. Here
        // not even that one may.
        if (how == u"forbidden")
            QVERIFY(rig.log->clips.isEmpty());
    }

    // On a busy core the island's frames go before a sound's reading and decoding (the codec's
    // loading alone takes about 100 ms of CPU): the thread that does it runs below the main one.
    void soundIsReadBelowTheMainThreadsPriority()
    {
        Rig rig;
        // Must be taken before the first sound is asked for: the threads missing from this
        // snapshot are the ones looked at below.
        const QMap<QString, int> before = threadNiceness();
        // On Linux the main thread's id is the process id.
        const int main = before.value(QString::number(::getpid()));
        // 19 is the highest nice value, so no thread could run below the main one and the test
        // could not pass.
        if (main >= 19)
            QSKIP("the test runs at the lowest priority already");
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        // Makes sure that a sound really was read, so the thread in question has done its work.
        QCOMPARE(rig.lastPlayed(), u"resources/register.wav"_s);
        const QMap<QString, int> after = threadNiceness();
        QStringList started;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!before.contains(it.key()))
                started.append(it.key());
        }
        // The reading thread waits for the next sound: it is still there.
        QVERIFY(!started.isEmpty());
        // A larger nice value means a lower priority, hence "greater than".
        for (const QString& thread : started)
            QVERIFY2(after.value(thread) > main, qPrintable(u"thread %1 runs at nice %2, the main thread at %3"_s.arg(
                                                     thread).arg(after.value(thread)).arg(main)));
    }

    void previewEndsAfterTheClip()
    {
        Rig rig;
        QSignalSpy previewing(rig.controller.get(), &SoundController::previewingChanged);
        rig.controller->preview();
        QVERIFY(rig.settled());
        QVERIFY(rig.controller->previewing());
        QCOMPARE(rig.log->calls, (QStringList{u"stop"_s, u"play 0.5s @1"_s}));
        // Qt's coarse timers may be off by 5 percent; the end of a clip is asked for precisely.
        QCOMPARE(rig.scheduler.lastPrecision(), Qt::PreciseTimer);

        // A second preview 200 ms in: the first end is cancelled, the new clip's length counts.
        rig.scheduler.advance(200ms);
        // The first preview would end at 500 ms, the second ends at 200 + 500 = 700. The steps
        // reach 500 and 699, where it must still be running, and then 700. Waiting in settled()
        // adds nothing, since the manual clock stands still meanwhile.
        rig.controller->preview();
        QVERIFY(rig.settled());
        rig.scheduler.advance(300ms);
        QVERIFY(rig.controller->previewing());
        rig.scheduler.advance(199ms);
        QVERIFY(rig.controller->previewing());
        rig.scheduler.advance(1ms);
        QVERIFY(!rig.controller->previewing());
        QCOMPARE(previewing.last().at(0).toBool(), false);

        // Closing the settings after the preview cuts nothing off.
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        // Forgets the alert's own calls, so the log shows only what stopPreview() does while an
        // alert is playing, which has to be nothing.
        rig.log->calls.clear();
        rig.controller->stopPreview();
        QCOMPARE(rig.log->calls, QStringList());
        rig.controller->preview();
        QVERIFY(rig.settled());
        rig.controller->stopPreview();
        // With a preview running the same call does stop the output, and it must take the pending
        // end with it.
        QCOMPARE(rig.log->calls.last(), u"stop"_s);
        QVERIFY(!rig.controller->previewing());
        QCOMPARE(rig.scheduler.pending(), 0);
    }

    void alertReplacesPreview()
    {
        Rig rig;
        rig.controller->preview();
        QVERIFY(rig.settled());
        rig.log->calls.clear();
        rig.controller->playAlert();
        // Checked before and after the file has loaded: the preview is over as soon as the alert
        // is asked for, and the alert's start must not bring it back.
        QVERIFY(!rig.controller->previewing());
        QVERIFY(rig.settled());
        QVERIFY(!rig.controller->previewing());
        QCOMPARE(rig.log->calls, (QStringList{u"stop"_s, u"play 0.5s @1"_s}));
        // The preview's end was cancelled and an alert schedules none. One left over would fire
        // during a later sound.
        QCOMPARE(rig.scheduler.pending(), 0);
    }

    // The first "stop" in every list comes from the play call itself, the rest from what happens
    // meanwhile. Two alerts in a row give two stops but one "play", as the second replaces the
    // first. A volume change stops nothing: the clip starts later, at the new volume of 0.4.
    void aSoundOnItsWay_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("calls"); // what the output was asked, in order
        const QString stop = u"stop"_s, play = u"play 0.5s @1"_s;
        QTest::newRow("alert, stopped") << false << u"stop"_s << QStringList{stop, stop};
        QTest::newRow("preview, settings closed") << true << u"stopPreview"_s << QStringList{stop, stop};
        QTest::newRow("alert, settings closed") << false << u"stopPreview"_s << QStringList{stop, play};
        QTest::newRow("alert, another sound chosen") << false << u"choice"_s << QStringList{stop, stop};
        QTest::newRow("alert, sound off") << false << u"off"_s << QStringList{stop, stop};
        QTest::newRow("alert, volume 0") << false << u"mute"_s << QStringList{stop, stop};
        QTest::newRow("alert, volume 0.4") << false << u"volume"_s
                                           << QStringList{stop, u"volume 0.4"_s, u"play 0.5s @0.4"_s};
        QTest::newRow("alert, another alert") << false << u"alert"_s << QStringList{stop, stop, play};
        QTest::newRow("alert, controller gone") << false << u"gone"_s << QStringList{stop};
    }

    // The sound's file is read and decoded away from the main thread: playAlert() and preview()
    // return before the output hears of it. What comes meanwhile applies to the sound on its way
    // as it would to one that plays.
    void aSoundOnItsWay()
    {
        QFETCH(bool, preview);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, calls);
        Rig rig;
        if (preview)
            rig.controller->preview();
        else
            rig.controller->playAlert();
        // Holds even if the file is read very fast, because the result is delivered by the event
        // loop, which has not run since the call.
        QVERIFY(rig.controller->asking());
        QCOMPARE(rig.log->calls, QStringList{u"stop"_s});

        // Just one of these branches runs per row. None of them waits before acting, so the sound
        // is still on its way when the change arrives.
        if (meanwhile == u"stop")
            rig.controller->stop();
        if (meanwhile == u"stopPreview")
            rig.controller->stopPreview();
        if (meanwhile == u"choice")
            rig.preferences.setOrderSound(OrderSound::chime);
        if (meanwhile == u"off")
            rig.preferences.setPlayOrderSound(false);
        if (meanwhile == u"mute")
            rig.preferences.setSoundVolume(0);
        if (meanwhile == u"volume")
            rig.preferences.setSoundVolume(0.4);
        if (meanwhile == u"alert")
            rig.controller->playAlert();
        // Leaves the test early, since settled() and the checks at the end use the controller,
        // which no longer exists.
        if (meanwhile == u"gone") {
            rig.controller.reset();
            QCoreApplication::processEvents(); // the loaded sound's reply finds nobody
            QCOMPARE(rig.log->calls, calls);
            return;
        }
        QVERIFY(rig.settled());
        QCOMPARE(rig.log->calls, calls);
        // A preview counts as running only if its clip was started, so the row that closes the
        // settings expects false.
        QCOMPARE(rig.controller->previewing(), preview && calls.last().startsWith(u"play"));
        QCOMPARE(rig.controller->message(), std::nullopt);
    }

    // A sound picked by name whose file is missing falls back to register.wav with a message. The
    // automatic choice falls back to it silently, since having no local file is normal there. It
    // looks for tillbop files, in support before legacy and mp3 before wav.
    void choiceAndFallback_data()
    {
        QTest::addColumn<OrderSound>("sound");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("played"); // relative path; "" when nothing plays
        QTest::addColumn<QString>("message");
        const QString unavailable = texts::soundUnavailable.toString();
        const QString reg = u"resources/register.wav"_s;
        QTest::newRow("chime") << OrderSound::chime << u""_s << u"resources/chime.wav"_s << u""_s;
        QTest::newRow("chime missing") << OrderSound::chime << u"no chime"_s << reg << unavailable;
        QTest::newRow("automatic without a local file") << OrderSound::automatic << u""_s << reg << u""_s;
        QTest::newRow("mp3 before wav") << OrderSound::automatic << u"support mp3+wav"_s << u"support/tillbop.mp3"_s << u""_s;
        QTest::newRow("support before legacy") << OrderSound::automatic << u"support m4a, legacy wav"_s
                                               << u"support/tillbop.m4a"_s << u""_s;
        QTest::newRow("legacy folder") << OrderSound::automatic << u"legacy wav"_s << u"legacy/tillbop.wav"_s << u""_s;
        QTest::newRow("fifo named tillbop.wav") << OrderSound::automatic << u"fifo"_s << reg << u""_s;
        QTest::newRow("custom") << OrderSound::custom << u"custom"_s << u"support/Sounds/"_s + uuid + u".wav"_s << u""_s;
        QTest::newRow("custom file deleted") << OrderSound::custom << u"custom deleted"_s << reg << unavailable;
        QTest::newRow("custom name broken") << OrderSound::custom << u"custom broken"_s << reg << unavailable;
        // Automatic has no local file and the last resort is gone as well, so nothing reaches the
        // output.
        QTest::newRow("nothing loadable") << OrderSound::automatic << u"no register"_s << u""_s
                                          << texts::soundNoneAvailable.toString();
        // The clip was handed over and only then refused, so a played file and a message are
        // expected together.
        QTest::newRow("output refuses") << OrderSound::register_ << u"refuse"_s << reg
                                        << texts::soundCouldNotPlay.toString();
    }

    void choiceAndFallback()
    {
        QFETCH(OrderSound, sound);
        QFETCH(QString, setup);
        QFETCH(QString, played);
        QFETCH(QString, message);
        Rig rig;
        rig.preferences.setOrderSound(sound);
        if (setup == u"no chime")
            QVERIFY(QFile::remove(rig.path(u"resources/chime.wav"_s)));
        if (setup == u"support mp3+wav") {
            // A real encoded file, so the bytes differ from those of the wav next to it and
            // lastPlayed() can tell which was taken.
            QVERIFY(fixtures::encode(rig.path(u"support/tillbop.mp3"_s), fixtures::Encoded::mp3, 0.4));
            rig.write(u"support/tillbop.wav"_s, 0.4);
        }
        if (setup == u"support m4a, legacy wav") {
            QVERIFY(fixtures::encode(rig.path(u"support/tillbop.m4a"_s), fixtures::Encoded::m4a, 0.4));
            rig.write(u"legacy/tillbop.wav"_s, 0.4);
        }
        if (setup == u"legacy wav")
            rig.write(u"legacy/tillbop.wav"_s, 0.4);
        // Right name and place, but not a regular file. Opening it to read would block until a
        // writer appears, so the controller has to pass it over.
        if (setup == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(rig.path(u"support/tillbop.wav"_s)).constData(), 0600), 0);
        // Covers three rows. "custom deleted" gets a well-formed name too, but the file is written
        // only for plain "custom".
        if (setup.startsWith(u"custom"))
            rig.preferences.setImportedSoundFilename(setup == u"custom broken" ? u"x.wav"_s : uuid + u".wav"_s);
        if (setup == u"custom")
            rig.write(u"support/Sounds/"_s + uuid + u".wav"_s, 0.4);
        if (setup == u"no register")
            QVERIFY(QFile::remove(rig.path(u"resources/register.wav"_s)));
        rig.log->refuse = setup == u"refuse";

        // Uses a preview because it plays by the same choice and also shows, in previewing(),
        // whether the clip was started.
        rig.controller->preview();
        QVERIFY(rig.settled());
        QCOMPARE(rig.lastPlayed(), played);
        QCOMPARE(rig.controller->message().value_or(QString()), message);
        QCOMPARE(rig.controller->previewing(), !played.isEmpty() && setup != u"refuse");
    }

    void oneLoadedClipIsReused()
    {
        Rig rig;
        const QString path = rig.path(u"resources/register.wav"_s);
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        const QByteArray first = rig.log->clips.last().data;
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

        // Same size and modification time: the file is not read again.
        QByteArray changed = first;
        // Flips one bit of the last byte: the content differs while the size stays the same.
        changed[changed.size() - 1] = char(changed.back() ^ 0x10);
        QVERIFY(fixtures::writeFile(path, changed));
        // UTIME_OMIT leaves the access time as it is. The modification time goes back to the
        // recorded one to the nanosecond, as writing the file has just changed it.
        const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        // The old bytes were played although the file holds others, so they came from the clip
        // kept in memory.
        QCOMPARE(rig.log->clips.last().data, first);

        // A new size: read again.
        rig.write(u"resources/register.wav"_s, 0.25);
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        QCOMPARE(rig.log->calls.last(), u"play 0.25s @1"_s);

        // A change of sound forgets the clip.
        QVERIFY(fixtures::writeFile(path, changed));
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        // The automatic choice had fallen back to register.wav, and this one plays the same file,
        // so the choice changes while the path does not.
        rig.preferences.setOrderSound(OrderSound::register_);
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        QCOMPARE(rig.log->clips.last().data, changed);
    }

    void volumeFollowsTheSlider()
    {
        Rig rig;
        rig.preferences.setSoundVolume(0.6);
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        rig.log->calls.clear();
        rig.preferences.setSoundVolume(0.4);
        rig.preferences.setSoundVolume(0);
        rig.preferences.setSoundVolume(std::nan(""));
        // A volume of 0 arrives as a stop and not as "volume 0", and after the NaN the output is
        // left at full volume.
        QCOMPARE(rig.log->calls, (QStringList{u"volume 0.4"_s, u"stop"_s, u"volume 1"_s, u"volume 1"_s}));
        rig.preferences.setSoundVolume(0.25);
        rig.controller->playAlert();
        QVERIFY(rig.settled());
        // A clip starts at the volume set at that moment, not at the one last sent to the output.
        QCOMPARE(rig.log->calls.last(), u"play 0.5s @0.25"_s);
    }

    void importMakesTheNewFileTheCustomSound()
    {
        Rig rig;
        const QString previous = uuid + u".wav"_s;
        rig.write(u"support/Sounds/"_s + previous, 0.4);
        rig.preferences.setImportedSoundFilename(previous);
        // Something other than the custom sound, so that the switch made by the import can be
        // seen.
        rig.preferences.setOrderSound(OrderSound::pop);
        // Capitals and a space in the name: the label must keep them, while the stored file gets a
        // name of its own with a lower-case extension.
        const QString chosen = rig.path(u"My Chime.MP3"_s);
        QVERIFY(fixtures::encode(chosen, fixtures::Encoded::mp3, 0.5));
        QSignalSpy importing(rig.controller.get(), &SoundController::importingChanged);

        QCoro::waitFor(rig.controller->importFile(chosen));
        // One change when the import begins and one when it ends.
        QCOMPARE(importing.size(), 2);
        QVERIFY(!rig.controller->importing());
        QCOMPARE(rig.preferences.orderSound(), OrderSound::custom);
        QCOMPARE(rig.preferences.importedSoundLabel(), u"My Chime.MP3"_s);
        const QString filename = rig.preferences.importedSoundFilename();
        QVERIFY(filename.endsWith(u".mp3"));
        // Only the new file is left, so the previous import was deleted.
        QCOMPARE(QDir(rig.files.directory).entryList(QDir::Files), QStringList{filename});
        // The file is copied byte for byte, not converted.
        QCOMPARE(readAll(rig.files.directory + u'/' + filename), readAll(chosen));
        QCOMPARE(rig.controller->message(), std::nullopt);
    }

    void importAndRemovalWaitForARunningImport()
    {
        Rig rig;
        const QString first = rig.path(u"first.wav"_s), second = rig.path(u"second.wav"_s);
        rig.write(u"first.wav"_s, 0.3);
        rig.write(u"second.wav"_s, 0.3);
        rig.write(u"support/Sounds/"_s + uuid + u".wav"_s, 0.4);
        rig.preferences.setImportedSoundFilename(uuid + u".wav"_s);

        // The coroutine runs up to its first wait within the call itself, so importing() is
        // already true on the next line.
        QCoro::Task<> running = rig.controller->importFile(first);
        QVERIFY(rig.controller->importing());
        QCoro::waitFor(rig.controller->importFile(second)); // returns at once
        rig.controller->removeCustom();
        // The removal was turned away, not queued: the preferences still name the old file until
        // the running import finishes.
        QCOMPARE(rig.preferences.importedSoundFilename(), uuid + u".wav"_s);
        QCoro::waitFor(running);

        // Three files would have been possible: the old one and two imports. One remains, as the
        // running import replaced the old and the second was not started.
        QCOMPARE(QDir(rig.files.directory).entryList(QDir::Files).size(), 1);
        QVERIFY(rig.preferences.importedSoundFilename() != uuid + u".wav"_s);
        QCOMPARE(readAll(rig.files.directory + u'/' + rig.preferences.importedSoundFilename()), readAll(first));
    }

    void importAndRemovalFailures_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed"); // whether the preferences changed
        QTest::newRow("45 s file") << u"import long"_s << texts::soundTooLong.toString() << false;
        QTest::newRow("not audio") << u"import text"_s << texts::soundInvalid.toString() << false;
        QTest::newRow("missing file") << u"import missing"_s << texts::soundInvalid.toString() << false;
        // The new sound is already in use when deleting the old copy fails, so a message appears
        // and yet the preferences have changed. A failed removal, in contrast, leaves them as they
        // were.
        QTest::newRow("previous copy undeletable") << u"import, previous stuck"_s
                                                   << texts::soundPreviousNotRemoved.toString() << true;
        QTest::newRow("removal fails") << u"remove stuck"_s << texts::soundRemoveFailed.toString() << false;
        QTest::newRow("removal") << u"remove"_s << QString() << true;
    }

    void importAndRemovalFailures()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(bool, changed);
        Rig rig;
        const QString previous = uuid + u".wav"_s;
        const QString previousPath = rig.files.directory + u'/' + previous;
        // Both "stuck" rows put a folder where the previous file should be, so deleting it as a
        // file fails.
        if (action.endsWith(u"stuck"))
            QVERIFY(QDir().mkpath(previousPath + u"/inside"_s)); // a non-empty folder resists deletion
        else
            rig.write(u"support/Sounds/"_s + previous, 0.4);
        rig.preferences.setImportedSoundFilename(previous);
        rig.preferences.setImportedSoundLabel(u"Old"_s);
        rig.preferences.setOrderSound(OrderSound::custom);
        // All source files are written for every row, though a row imports at most one of them.
        rig.write(u"long.wav"_s, 45);
        rig.write(u"short.wav"_s, 0.3);
        QVERIFY(fixtures::writeFile(rig.path(u"notes.txt"_s), "text"));

        if (action == u"import long")
            QCoro::waitFor(rig.controller->importFile(rig.path(u"long.wav"_s)));
        if (action == u"import text")
            QCoro::waitFor(rig.controller->importFile(rig.path(u"notes.txt"_s)));
        if (action == u"import missing")
            QCoro::waitFor(rig.controller->importFile(rig.path(u"gone.wav"_s)));
        if (action == u"import, previous stuck")
            QCoro::waitFor(rig.controller->importFile(rig.path(u"short.wav"_s)));
        // Matches both "remove" and "remove stuck"; the import rows begin differently.
        if (action.startsWith(u"remove"))
            rig.controller->removeCustom();

        QCOMPARE(rig.controller->message().value_or(QString()), message);
        QVERIFY(!rig.controller->importing());
        // The stored name alone shows whether an import or a removal took effect.
        QCOMPARE(rig.preferences.importedSoundFilename() != previous, changed);
        // A failure must leave everything as it was: choice, label and the previous file, or the
        // folder in its place.
        if (!changed) {
            QCOMPARE(rig.preferences.orderSound(), OrderSound::custom);
            QCOMPARE(rig.preferences.importedSoundLabel(), u"Old"_s);
            QVERIFY(QFileInfo::exists(previousPath));
        }
        if (action == u"remove") {
            QVERIFY(!QFileInfo::exists(previousPath));
            QCOMPARE(rig.preferences.importedSoundFilename(), QString());
            QCOMPARE(rig.preferences.importedSoundLabel(), QString());
            // The custom sound is gone, so the choice goes back to the built-in register sound.
            QCOMPARE(rig.preferences.orderSound(), OrderSound::register_);
        }
    }

    void resultDroppedWhenControllerIsGone()
    {
        // The controller goes away while its import runs: the result is dropped.
        Rig rig;
        rig.write(u"short.wav"_s, 0.3);
        // The task is held by the test and not by the controller, so it can still be asked whether
        // it is ready afterwards.
        QCoro::Task<> task = rig.controller->importFile(rig.path(u"short.wav"_s));
        rig.controller.reset();
        // Lets the work on the pool's threads finish with the controller already gone. The task
        // itself ends only once the event loop runs, which QTRY_VERIFY sees to.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY(task.isReady());
        // The preferences outlive the controller, so a late result could still have been written
        // to them. Both values must be the initial ones.
        QCOMPARE(rig.preferences.importedSoundFilename(), QString());
        QCOMPARE(rig.preferences.orderSound(), OrderSound::automatic);
    }
};

// These tests need an event loop for replies but no windows or fonts, so a plain core application
// is enough.
QTEST_GUILESS_MAIN(SoundControllerTest)
#include "tst_sound_controller.moc"
