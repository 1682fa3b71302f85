/*
 * Writes settings through one UserDefaults object and reads them back through another opened on
 * the same folder, so the checks see the JSON on disk and not a value still held in memory.
 * Damaged or foreign files are planted with writeAtomically before the object under test is built.
 * A return of 0 from set, remove and writeAtomically counts as success. Slots ending in _data
 * supply the rows for the slot of the same name, and temporary folders keep the tests apart.
 */
#include "platform/file_io.h"
#include "platform/user_defaults.h"
#include "support/file_checks.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

class UserDefaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typesSurviveAFreshReader()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"config"_s); // created on the first write
        {
            // The writer is destroyed at the end of this block, before the reader is built, so the
            // values read below must have come from the file.
            UserDefaults writer(folder, u"dev.example"_s);
            // A stored false is the telling case: only an optional can keep it apart from a key
            // that is missing.
            QCOMPARE(writer.set(u"flag"_s, false), 0);
            QCOMPARE(writer.set(u"volume"_s, 0.35), 0);
            QCOMPARE(writer.set(u"name"_s, u"true"_s), 0);
            QCOMPARE(writer.set(u"gone"_s, 1), 0);
            QCOMPARE(writer.remove(u"gone"_s), 0);
        }
        const UserDefaults reader(folder, u"dev.example"_s);
        QCOMPARE(reader.boolean(u"flag"), std::optional<bool>(false));
        QCOMPARE(reader.number(u"volume"), std::optional<double>(0.35));
        QCOMPARE(reader.string(u"name"), std::optional<QString>(u"true"_s));
        QVERIFY(!reader.object(u"gone"));

        // Strict types: a text is no Boolean, a Boolean no number, a number no text.
        QVERIFY(!reader.boolean(u"name"));
        QVERIFY(!reader.number(u"flag"));
        QVERIFY(!reader.string(u"volume"));
        QVERIFY(!reader.boolean(u"missing"));

        // The folder did not exist before the first write, so both modes come from UserDefaults:
        // nobody but the owner may read the settings or list the folder.
        QCOMPARE(fileMode(reader.filePath()), mode_t(0600));
        QCOMPARE(fileMode(folder), mode_t(0700));
        // The exact listing also shows that four sets and a remove left no temporary file behind.
        QCOMPARE(folderEntries(folder), QStringList{u"dev.example.json"_s});
    }

    void integerRule_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole number") << QJsonValue(2) << qint64(2);
        QTest::newRow("fraction truncated") << QJsonValue(3.9) << qint64(3);
        // Truncation goes towards zero: -2.7 gives -2, where rounding down would give -3.
        QTest::newRow("negative fraction") << QJsonValue(-2.7) << qint64(-2);
        // 1e300 lies far outside qint64, and C++ leaves a plain cast of such a double undefined,
        // so the value has to be clamped before it is converted.
        QTest::newRow("huge number saturates") << QJsonValue(1e300) << std::numeric_limits<qint64>::max();
        QTest::newRow("numeric text") << QJsonValue(u"12"_s) << qint64(12);
        QTest::newRow("numeric text with blanks") << QJsonValue(u" 7 "_s) << qint64(7);
        QTest::newRow("decimal text") << QJsonValue(u"4.8"_s) << qint64(4);
        // Text that is no number gives 0, as do the list and the missing key below, so a caller of
        // integer cannot tell these from a stored 0.
        QTest::newRow("other text") << QJsonValue(u"two"_s) << qint64(0);
        QTest::newRow("true") << QJsonValue(true) << qint64(1);
        QTest::newRow("false") << QJsonValue(false) << qint64(0);
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << qint64(0);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    }

    void integerRule()
    {
        QFETCH(QJsonValue, stored);
        QTemporaryDir dir;
        UserDefaults defaults(dir.path(), u"d"_s);
        QCOMPARE(defaults.set(u"k"_s, stored), 0);
        QTEST(UserDefaults(dir.path(), u"d"_s).integer(u"k"), "expected");
    }

    void unreadableFilesReadEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Valid JSON is not enough: a top level that is no object is treated like the broken text
        // of the next row.
        QTest::newRow("list") << QByteArray("[1, 2]");
        QTest::newRow("junk") << QByteArray("{\"a\": ");
        QTest::newRow("text") << QByteArray("\"x\"");
    }

    void unreadableFilesReadEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QCOMPARE(writeAtomically(dir.filePath(u"d.json"_s), content), 0);
        UserDefaults defaults(dir.path(), u"d"_s);
        // In the junk row the key a stands before the break, and still nothing of it may be found.
        QVERIFY(!defaults.object(u"a"));
        QVERIFY(!defaults.persistentDomain(u"d"));
        // A damaged file must not block later writes: the set succeeds and a fresh reader finds
        // the new value.
        QCOMPARE(defaults.set(u"a"_s, 1), 0);
        QCOMPARE(UserDefaults(dir.path(), u"d"_s).number(u"a"), std::optional<double>(1));
    }

    void aFileThatDidNotReadIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("olderAside"); // an earlier file kept aside, or none
        QTest::newRow("cut short") << QByteArray("{\"orderStyle\": \"ticker\", \"soundVolume\": 0.4,") << QByteArray();
        QTest::newRow("a list") << QByteArray("[{\"orderStyle\": \"ticker\"}]") << QByteArray();
        // The bytes FF and FE never occur in UTF-8, so this file fails although its JSON syntax is
        // complete.
        QTest::newRow("not UTF-8") << QByteArray("{\"importedSoundLabel\": \"\xff\xfe\"}") << QByteArray();
        QTest::newRow("an older one replaced") << QByteArray("{\"playOrderSound\": fals") << QByteArray("{\"old\"");
    }

    void aFileThatDidNotReadIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, olderAside);
        QTemporaryDir dir;
        const QString aside = dir.filePath(u"d.json.unreadable"_s);
        QCOMPARE(writeAtomically(dir.filePath(u"d.json"_s), content), 0);
        // Widens the mode first, so that the 0600 expected of the kept file must come from putting
        // it aside and not from the mode it already had.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath(u"d.json"_s)).constData(), 0644) == 0);
        if (!olderAside.isEmpty())
            QCOMPARE(writeAtomically(aside, olderAside), 0);

        UserDefaults defaults(dir.path(), u"d"_s);
        QVERIFY(!defaults.object(u"orderStyle"));
        QCOMPARE(defaults.set(u"orderStyle"_s, u"card"_s), 0);
        // In the row with an older aside file this also shows that the newer unreadable content
        // replaces it.
        QCOMPARE(bytesOf(aside), content);
        QCOMPARE(fileMode(aside), mode_t(0600));
        // Comparing the whole domain shows that nothing from the unreadable file was merged into
        // the new one.
        QCOMPARE(UserDefaults(dir.path(), u"d"_s).persistentDomain(u"d"),
                 std::optional<QJsonObject>(QJsonObject{{u"orderStyle"_s, u"card"_s}}));

        // Only the file that did not read goes aside: later writes replace the new one.
        QCOMPARE(defaults.set(u"soundVolume"_s, 0.5), 0);
        QCOMPARE(bytesOf(aside), content);
        QCOMPARE(folderEntries(dir.path()), (QStringList{u"d.json"_s, u"d.json.unreadable"_s}));
    }

    void persistentDomainReadsAnotherFile()
    {
        QTemporaryDir dir;
        QCOMPARE(writeAtomically(dir.filePath(u"legacy.app.json"_s), R"({"orderStyle": "ticker"})"), 0);
        QVERIFY(QDir().mkpath(dir.filePath(u"sub"_s)));
        // The file sub/x.json really exists, so the refusal of "sub/x" below is due to the name
        // and not to a missing file.
        QCOMPARE(writeAtomically(dir.filePath(u"sub/x.json"_s), "{}"), 0);
        const UserDefaults defaults(dir.path(), u"d"_s);
        QCOMPARE(defaults.persistentDomain(u"legacy.app"),
                 std::optional<QJsonObject>(QJsonObject{{u"orderStyle"_s, u"ticker"_s}}));
        QVERIFY(!defaults.persistentDomain(u"absent"));
        QVERIFY(!defaults.persistentDomain(u"sub/x"));
        QVERIFY(!defaults.persistentDomain(u""));
    }

    void standardIsOneObjectPerRun()
    {
        UserDefaults& standard = UserDefaults::standard();
        QCOMPARE(&UserDefaults::standard(), &standard);
        QCOMPARE(standard.domain(), BundleInfo::main().string(u"CFBundleIdentifier").value());
        // The expected path is built from XDG_CONFIG_HOME, so the test needs that variable set in
        // its environment.
        QCOMPARE(standard.filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + u'/' + standard.domain() + u".json"_s);

        QTemporaryDir dir;
        {
            // The override lasts as long as this named object. When the block ends, standard()
            // must give the first object again, at the same address, so references taken earlier
            // stay good.
            const UserDefaults::StandardOverride replaced(
                dir.path(), BundleInfo(QJsonObject{{u"CFBundleIdentifier"_s, u"dev.trelbo.mac"_s}}));
            QVERIFY(&UserDefaults::standard() != &standard);
            QCOMPARE(&UserDefaults::standard(), &UserDefaults::standard());
            QCOMPARE(UserDefaults::standard().filePath(), dir.path() + u"/dev.trelbo.mac.json"_s);
        }
        QCOMPARE(&UserDefaults::standard(), &standard);
    }
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_user_defaults.moc"
