/*
 * Checks how order sounds are named, looked up, imported and removed, and that the built-in ones
 * can be generated again byte for byte. Apart from the two tests that ask for the real local
 * folders, the tests point a SoundFiles at a fresh temporary folder through filesIn, so they share
 * no files and can run in any order. The name tests feed accepted and refused filenames through
 * lookup and removal. The import tests follow a chosen file to its private copy, or to a typed
 * refusal that leaves nothing behind.
 */
#include "model/media/sound_files.h"
#include "model/product_identity.h"
#include "support/audio_fixtures.h"
#include "support/file_checks.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QString uuid = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;

// Only builds paths: no folder exists until a test or an import makes it. The import folder lies
// inside support, which is also the first folder searched for a till sound.
SoundFiles filesIn(const QTemporaryDir& dir)
{
    return SoundFiles{dir.filePath(u"support/Sounds"_s),
                      {dir.filePath(u"support"_s), dir.filePath(u"legacy"_s)},
                      dir.filePath(u"resources"_s)};
}

} // namespace

class SoundFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localFolders()
    {
        const SoundFiles files = SoundFiles::local();
        const QString support = ProductIdentity::supportDirectory();
        QCOMPARE(files.directory, support + u"/Sounds"_s);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into more macro arguments.
        QCOMPARE(files.legacyDirectories, (QStringList{support, ProductIdentity::legacySupportDirectory()}));
        QVERIFY(files.resources.endsWith(u"/share/Trelbo/Sounds") || files.resources.endsWith(u"/share/TrelboStaging/Sounds"));
    }

    // Each row runs importedNames once. A name passes only as a hyphenated UUID, in either case,
    // directly followed by an audio extension.
    void importedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a uuid") << u"x.wav"_s << false;
        QTest::newRow("not audio") << uuid + u".txt"_s << false;
        QTest::newRow("no extension") << uuid << false;
        // The last path component alone would pass, so the whole string has to be judged;
        // otherwise a name could reach into another folder.
        QTest::newRow("behind a folder") << u"dir/"_s + uuid + u".wav"_s << false;
        QTest::newRow("braces") << u"{"_s + uuid + u"}.wav"_s << false;
        // Dropping 4 hyphens leaves 32 digits and "abcd" brings them back to 36 characters, the
        // length of a proper UUID, so a length check alone would let this through.
        QTest::newRow("no hyphens") << QString(uuid).remove(u'-') + u"abcd.wav"_s << false;
        QTest::newRow("lowercase") << uuid + u".mp3"_s << true;
        QTest::newRow("capitals") << uuid.toUpper() + u".WAV"_s << true;
        QTest::newRow("aif") << uuid + u".aif"_s << true;
    }

    void importedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const SoundFiles files = filesIn(dir);
        const QString registerSound = dir.filePath(u"resources/register.wav"_s);
        const QString path = files.directory + u'/' + name;
        // No file has been written yet, so the answer depends on the name alone, and the path
        // keeps the name's own capitals.
        QCOMPARE(files.importedURL(name), accepted ? std::optional<QString>(path) : std::nullopt);
        // The register sound ends the list either way, so a refused name still leaves something to
        // play.
        QCOMPARE(files.candidates(OrderSound::custom, name),
                 (accepted ? QStringList{path, registerSound} : QStringList{registerSound}));

        // Removal touches only names that pass the rule.
        if (!name.isEmpty() && !name.endsWith(u'/')) {
            // The row with a folder in its name needs that subfolder before its file can be
            // written.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(fixtures::writeFile(path, "x"));
            // The result is 0 for refused names too, so only the check of the file afterwards
            // tells a removal from a refusal.
            QCOMPARE(files.remove(name), 0);
            QCOMPARE(QFileInfo::exists(path), !accepted);
        }
    }

    void candidatesPerChoice()
    {
        QTemporaryDir dir;
        const SoundFiles files = filesIn(dir);
        const QString resources = dir.filePath(u"resources"_s);
        const QString registerSound = resources + u"/register.wav"_s;
        // A filename passed along with a choice other than custom is ignored, and the register
        // sound is not listed twice as its own fallback.
        QCOMPARE(files.candidates(OrderSound::register_, uuid + u".mp3"_s), QStringList{registerSound});
        QCOMPARE(files.candidates(OrderSound::chime, {}), (QStringList{resources + u"/chime.wav"_s, registerSound}));
        QCOMPARE(files.candidates(OrderSound::pop, {}), (QStringList{resources + u"/pop.wav"_s, registerSound}));

        QStringList automatic;
        // Folder order outranks extension order: support/tillbop.caf comes before
        // legacy/tillbop.mp3.
        for (const QString& folder : {dir.filePath(u"support"_s), dir.filePath(u"legacy"_s)}) {
            for (const char* extension : {"mp3", "m4a", "wav", "aiff", "aif", "caf"})
                automatic.append(folder + u"/tillbop."_s + QLatin1StringView(extension));
        }
        automatic.append(registerSound);
        QCOMPARE(files.candidates(OrderSound::automatic, uuid + u".mp3"_s), automatic);
        // 2 folders times 6 extensions, plus the register sound.
        QCOMPARE(automatic.size(), 13);
    }

    void importCopiesTheCheckedBytes()
    {
        QTemporaryDir dir;
        const SoundFiles files = filesIn(dir);
        // The space and capitals must survive in the label, while the stored name gets a lowercase
        // extension.
        const QString chosen = dir.filePath(u"My Chime.MP3"_s);
        QVERIFY(fixtures::encode(chosen, fixtures::Encoded::mp3, 0.5));

        const SoundFiles::ImportResult result = files.importFile(chosen);
        QVERIFY(std::holds_alternative<ImportedSound>(result));
        const ImportedSound& imported = std::get<ImportedSound>(result);
        QCOMPARE(imported.label, u"My Chime.MP3"_s);
        static const QRegularExpression name(QRegularExpression::anchoredPattern(
            u"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.mp3"_s));
        QVERIFY2(name.match(imported.filename).hasMatch(), qPrintable(imported.filename));

        const QString copy = files.directory + u'/' + imported.filename;
        // Exactly one entry means that no temporary file stays beside the copy.
        QCOMPARE(folderEntries(files.directory), QStringList{imported.filename});
        QCOMPARE(fileMode(copy), mode_t(0600));
        QCOMPARE(fileMode(files.directory), mode_t(0700));
        // The import had to create this parent folder as well, and it must be as private as the
        // one inside it.
        QCOMPARE(fileMode(dir.filePath(u"support"_s)), mode_t(0700));
        QFile source(chosen), target(copy);
        QVERIFY(source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), source.readAll());
    }

    void labelKeepsWholeCharacters()
    {
        // A combining acute accent right at the 120th character stays with its letter.
        QTemporaryDir dir;
        // 119 letters plus the accented e make 120 visible characters but 121 UTF-16 units, so
        // cutting at 120 units would strip the accent.
        const QString name = QString(119, u'a') + u"e\u0301"_s + QString(30, u'b') + u".wav"_s;
        QVERIFY(fixtures::writeFile(dir.filePath(name), fixtures::wavSeconds(0.2)));
        const SoundFiles::ImportResult result = filesIn(dir).importFile(dir.filePath(name));
        QVERIFY(std::holds_alternative<ImportedSound>(result));
        QCOMPARE(std::get<ImportedSound>(result).label, QString(119, u'a') + u"e\u0301"_s);
        QCOMPARE(SoundFiles::firstGraphemes(u"short"_s, 120), u"short"_s);
    }

    void importRefusals_data()
    {
        // "long" writes a 31-second file and "blocked" puts a file where the Sounds folder
        // belongs; with any other setup the chosen file does not exist. A bad extension must
        // therefore be refused before the file is looked for, or the result would be a
        // SystemError.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("error"); // a SoundFileError, or -1 for the file system's own
        QTest::newRow("not an audio name, never read") << u""_s << u"x.txt"_s << int(SoundFileError::invalid);
        QTest::newRow("no extension") << u""_s << u"x"_s << int(SoundFileError::invalid);
        QTest::newRow("missing file") << u""_s << u"gone.wav"_s << -1;
        QTest::newRow("too long") << u"long"_s << u"long.wav"_s << int(SoundFileError::tooLong);
        QTest::newRow("Sounds is a file") << u"blocked"_s << u"ok.wav"_s << int(SoundFileError::storage);
    }

    void importRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, chosen);
        QFETCH(int, error);
        QTemporaryDir dir;
        const SoundFiles files = filesIn(dir);
        // Made up front so that the final listing reads a real folder even when the import stops
        // early.
        QVERIFY(QDir().mkpath(dir.filePath(u"support"_s)));
        if (setup == u"long")
            QVERIFY(fixtures::writeFile(dir.filePath(chosen), fixtures::wavSeconds(31)));
        if (setup == u"blocked") {
            QVERIFY(fixtures::writeFile(dir.filePath(chosen), fixtures::wavSeconds(0.2)));
            QVERIFY(fixtures::writeFile(files.directory, "not a folder"));
        }
        const SoundFiles::ImportResult result = files.importFile(dir.filePath(chosen));
        if (error < 0)
            QVERIFY(std::holds_alternative<SystemError>(result));
        else
            QCOMPARE(std::get<SoundFileError>(result), SoundFileError(error));
        // Nothing is left in the support folder but what was there.
        QCOMPARE(folderEntries(dir.filePath(u"support"_s)), setup == u"blocked" ? QStringList{u"Sounds"_s} : QStringList());
    }

    void builtInSoundsAreBuiltAndReproducible()
    {
        const QString resources = SoundFiles::local().resources;
        QTemporaryDir again;
        QProcess script;
        script.start(QStringLiteral(TRELBO_PYTHON), {QStringLiteral(TRELBO_SOUNDS_SCRIPT), again.path()});
        // Also false when the script cannot be started, so the exit code is read only after a real
        // run.
        QVERIFY(script.waitForFinished(60'000));
        QCOMPARE(script.exitCode(), 0);
        for (const char* name : {"register.wav", "chime.wav", "pop.wav"}) {
            const QString built = resources + u'/' + QLatin1StringView(name);
            const SoundClip::Result read = SoundClip::read(built);
            QVERIFY2(std::holds_alternative<SoundClip>(read), name);
            const SoundClip& clip = std::get<SoundClip>(read);
            QVERIFY(clip.duration > 0.1 && clip.duration < 1.5);
            QCOMPARE(clip.format.channelCount(), 1);
            QCOMPARE(clip.format.sampleRate(), 48000);
            QFile rerun(again.filePath(QLatin1StringView(name)));
            QVERIFY(rerun.open(QIODevice::ReadOnly));
            // Compares whole files, so the script's output may not vary between runs, for instance
            // through a timestamp or unseeded noise.
            QVERIFY2(rerun.readAll() == clip.data, name);
        }
    }
};

QTEST_GUILESS_MAIN(SoundFilesTest)
#include "tst_sound_files.moc"
