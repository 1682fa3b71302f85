/*
 * Checks how preferences are read, repaired, announced and saved, with a real JSON file in a
 * temporary folder behind each test. The usual path is to put values in the folder, open a
 * UserDefaults on it, construct Preferences over that store, then compare the getters with what
 * the store or the file holds. Constructing Preferences already has effects: it resolves the style
 * against the offered ones, writes it back, and may import values from an older store. The file
 * therefore has to be filled before the object under test exists.
 */
#include "model/preferences.h"
#include "platform/file_io.h"
#include "support/file_checks.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QString domain = u"dev.test"_s;

// Fills the store through its own setter, so the file has the format the later reader expects. The
// local UserDefaults is gone before the test opens its own. A failing QCOMPARE leaves only this
// helper, and the calling test goes on.
void seed(const QString& folder, const QJsonObject& values)
{
    UserDefaults defaults(folder, domain);
    for (auto it = values.begin(); it != values.end(); ++it)
        QCOMPARE(defaults.set(it.key(), it.value()), 0);
}

// Reads the file itself instead of asking a UserDefaults, so a comparison sees what really reached
// the disk. Bytes that are not a JSON object give an empty object, which then fails the
// comparison.
QJsonObject stored(const QString& folder)
{
    // The limit is 1 << 20, that is 1,048,576 bytes, far more than these tests write.
    const CappedRead read = readCapped(folder + u'/' + domain + u".json"_s, 1 << 20);
    return QJsonDocument::fromJson(read.bytes).object();
}

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsStoredValues_data()
    {
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("play");
        QTest::addColumn<OrderIcon>("icon");
        QTest::addColumn<OrderSound>("sound");
        // The default arguments are the values expected when nothing usable is stored, so a row
        // that names only its input says that the input is ignored.
        const auto row = [](const char* name, QJsonObject values, OrderStyle style = OrderStyle::floodRich,
                            double volume = 1, bool play = true, OrderIcon icon = OrderIcon::mark,
                            OrderSound sound = OrderSound::automatic) {
            QTest::newRow(name) << values << style << volume << play << icon << sound;
        };
        row("nothing stored", {});
        row("glow offered as glowRich", {{u"orderStyle"_s, u"glow"_s}}, OrderStyle::glowRich);
        // The v1 feature set offers tally but not swipe, so the style is replaced while loading.
        row("swipe becomes tally", {{u"orderStyle"_s, u"swipe"_s}}, OrderStyle::tally);
        row("receipt stays", {{u"orderStyle"_s, u"receipt"_s}}, OrderStyle::receipt);
        row("unknown style", {{u"orderStyle"_s, u"floodrich"_s}});
        // A value of the wrong JSON type counts as absent; it is not converted or used as an
        // index.
        row("style as a number", {{u"orderStyle"_s, 14}});
        row("volume above 1", {{u"soundVolume"_s, 1.7}});
        // Out-of-range volumes go to the nearest limit instead of the default: -0.2 becomes 0,
        // although the default is 1.
        row("volume below 0", {{u"soundVolume"_s, -0.2}}, OrderStyle::floodRich, 0);
        // Text is not parsed as a number: "0.5" gives the default 1, not 0.5.
        row("volume as text", {{u"soundVolume"_s, u"0.5"_s}});
        row("volume kept", {{u"soundVolume"_s, 0.35}}, OrderStyle::floodRich, 0.35);
        // The text "false" is not a boolean, so the switch keeps its default, on.
        row("sound switch as text", {{u"playOrderSound"_s, u"false"_s}});
        row("sound switch off", {{u"playOrderSound"_s, false}}, OrderStyle::floodRich, 1, false);
        // The stored form is the identifier "parcel"; its capitalised spelling matches nothing and
        // leaves the mark icon.
        row("icon title is no icon", {{u"orderIcon"_s, u"Parcel"_s}});
        row("icon", {{u"orderIcon"_s, u"box"_s}}, OrderStyle::floodRich, 1, true, OrderIcon::box);
        row("sound", {{u"orderSound"_s, u"register"_s}}, OrderStyle::floodRich, 1, true, OrderIcon::mark,
            OrderSound::register_);
        row("sound title is no sound", {{u"orderSound"_s, u"Chime"_s}});
    }

    void readsStoredValues()
    {
        QFETCH(QJsonObject, values);
        QTemporaryDir dir;
        // Must come before the next lines, because Preferences reads its values while it is
        // constructed.
        seed(dir.path(), values);
        UserDefaults defaults(dir.path(), domain);
        const Preferences preferences(defaults, ReleaseFeatures::v1());
        QTEST(preferences.orderStyle(), "style");
        QTEST(preferences.soundVolume(), "volume");
        QTEST(preferences.playOrderSound(), "play");
        QTEST(preferences.orderIcon(), "icon");
        QTEST(preferences.orderSound(), "sound");
        QVERIFY(preferences.celebrateBigOrders());
        QCOMPARE(preferences.importedSoundFilename(), QString());
        // Only the style is written back, as the offered one.
        QFETCH(OrderStyle, style);
        // The whole file is compared, so other bad values must stay as they were: a volume of -0.2
        // reads as 0 but is still stored as -0.2. No import marker may appear either.
        QJsonObject expected = values;
        expected.insert(u"orderStyle"_s, id(style).toString());
        QCOMPARE(stored(dir.path()), expected);
    }

    // A setter announces the requested value first and, if that cannot stand, the replacement
    // second. Listeners thus see both, while the getter and the store end with the replacement.
    void requestedValuesThenReplacements()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.path(), domain);
        Preferences preferences(defaults, ReleaseFeatures::v1());
        QSignalSpy styles(&preferences, &Preferences::orderStyleChanged);
        QSignalSpy volumes(&preferences, &Preferences::soundVolumeChanged);
        QSignalSpy changes(&preferences, &Preferences::changed);

        preferences.setOrderStyle(OrderStyle::ticker);
        // Two signals come from one call: ticker as requested, then tickerRich, because v1 does
        // not offer ticker.
        QCOMPARE(styles.size(), 2);
        QCOMPARE(styles[0][0].value<OrderStyle>(), OrderStyle::ticker);
        QCOMPARE(styles[1][0].value<OrderStyle>(), OrderStyle::tickerRich);
        QCOMPARE(preferences.orderStyle(), OrderStyle::tickerRich);
        QCOMPARE(defaults.string(u"orderStyle"), std::optional<QString>(u"tickerRich"_s));

        // NaN fails every ordered comparison, so range limits alone need not catch it; the
        // expected replacement is full volume.
        preferences.setSoundVolume(std::nan(""));
        QCOMPARE(volumes.size(), 2);
        // NaN never equals itself, so the first signal has to be checked with isnan.
        QVERIFY(std::isnan(volumes[0][0].toDouble()));
        QCOMPARE(volumes[1][0].toDouble(), 1.0);
        QCOMPARE(defaults.number(u"soundVolume"), std::optional<double>(1));

        // An equal value is announced too.
        preferences.setSoundVolume(1);
        QCOMPARE(volumes.size(), 3);
        // The general signal fires along with each specific one: two for the style, two for NaN
        // and one for the repeated 1.
        QCOMPARE(changes.size(), 5);

        // A narrower feature set re-resolves the style through the setter.
        styles.clear();
        // v1 offers tally, so this call adds a single signal and leaves tally stored for the next
        // step to displace.
        preferences.setOrderStyle(OrderStyle::tally);
        preferences.apply(ReleaseFeatures{});
        QCOMPARE(preferences.availableStyles(), QList<OrderStyle>(ReleaseFeatures::base.begin(), ReleaseFeatures::base.end()));
        QCOMPARE(preferences.orderStyle(), OrderStyle::floodRich);
        // One signal for tally and one for the floodRich that apply() put in its place.
        QCOMPARE(styles.size(), 2);
        QCOMPARE(defaults.string(u"orderStyle"), std::optional<QString>(u"floodRich"_s));
    }

    // Writes every preference in one pair of objects and reads it in another, using values that
    // differ from the defaults seen in the other tests, so an unsaved setting cannot pass as a
    // default.
    void freshPreferencesReadWhatWasWritten()
    {
        QTemporaryDir dir;
        {
            // The block ends both objects before the second pair opens the same folder, and
            // Preferences goes before the store it works on.
            UserDefaults defaults(dir.path(), domain);
            Preferences preferences(defaults, ReleaseFeatures::v1());
            preferences.setOrderStyle(OrderStyle::receipt);
            preferences.setOrderIcon(OrderIcon::parcel);
            preferences.setCelebrateBigOrders(false);
            preferences.setPlayOrderSound(false);
            preferences.setOrderSound(OrderSound::custom);
            preferences.setSoundVolume(0.35);
            preferences.setImportedSoundFilename(u"0f8fad5b-d9cb-469f-a165-70867728950e.mp3"_s);
            preferences.setImportedSoundLabel(u"My Chime.MP3"_s);
        }
        UserDefaults defaults(dir.path(), domain);
        const Preferences preferences(defaults, ReleaseFeatures::v1());
        QCOMPARE(preferences.orderStyle(), OrderStyle::receipt);
        QCOMPARE(preferences.orderIcon(), OrderIcon::parcel);
        QCOMPARE(preferences.celebrateBigOrders(), false);
        QCOMPARE(preferences.playOrderSound(), false);
        QCOMPARE(preferences.orderSound(), OrderSound::custom);
        QCOMPARE(preferences.soundVolume(), 0.35);
        QCOMPARE(preferences.importedSoundFilename(), u"0f8fad5b-d9cb-469f-a165-70867728950e.mp3"_s);
        QCOMPARE(preferences.importedSoundLabel(), u"My Chime.MP3"_s);
        QCOMPARE(stored(dir.path()).value(u"celebrateBigOrders"_s), QJsonValue(false));

        // Only the owner may read or write the file.
        QCOMPARE(fileMode(defaults.filePath()), mode_t(0600));
        // Also proves that saving leaves no temporary or other extra file in the folder.
        QCOMPARE(folderEntries(dir.path()), QStringList{domain + u".json"_s});
    }

    // Each row gives the current store, the older values, and the results expected after import.
    // The marker column is the trelboPreferenceVersion that must be stored afterwards.
    void legacyImport_data()
    {
        QTest::addColumn<QJsonObject>("present");
        QTest::addColumn<QJsonObject>("legacy");
        QTest::addColumn<OrderStyle>("style");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("celebrate");
        QTest::addColumn<qint64>("marker");
        // Includes an icon too, so that legacyImport() can show that the icon is left behind.
        const QJsonObject full{{u"orderStyle"_s, u"receipt"_s},
                               {u"playOrderSound"_s, false},
                               {u"celebrateBigOrders"_s, false},
                               {u"orderIcon"_s, u"box"_s}};
        // Passing an empty object still counts as an import and sets the marker to 1.
        QTest::newRow("nothing to import") << QJsonObject() << QJsonObject() << OrderStyle::floodRich << true << true << qint64(1);
        QTest::newRow("all three imported") << QJsonObject() << full << OrderStyle::receipt << false << false << qint64(1);
        // Precedence is decided key by key: the stored tally and sound switch stay, while the
        // missing celebrateBigOrders is taken from the older values.
        QTest::newRow("present values win")
            << QJsonObject{{u"orderStyle"_s, u"tally"_s}, {u"playOrderSound"_s, true}} << full
            << OrderStyle::tally << true << false << qint64(1);
        // A marker already present stops the import altogether and keeps its value 2, so the style
        // stays at its default.
        QTest::newRow("already imported") << QJsonObject{{u"trelboPreferenceVersion"_s, 2}} << full
                                          << OrderStyle::floodRich << true << true << qint64(2);
        // The import comes before the style is resolved; in the other order the store would end
        // with a style that is not offered.
        QTest::newRow("ticker resolved after import") << QJsonObject() << QJsonObject{{u"orderStyle"_s, u"ticker"_s}}
                                                      << OrderStyle::tickerRich << true << true << qint64(1);
        // Imported values meet the same strict rules: a capitalised identifier, text for a boolean
        // and the number 0 for a boolean are all passed over, yet the marker is set.
        QTest::newRow("unusable values")
            << QJsonObject()
            << QJsonObject{{u"orderStyle"_s, u"Receipt"_s}, {u"playOrderSound"_s, u"false"_s}, {u"celebrateBigOrders"_s, 0}}
            << OrderStyle::floodRich << true << true << qint64(1);
    }

    void legacyImport()
    {
        QFETCH(QJsonObject, present);
        QFETCH(QJsonObject, legacy);
        QTemporaryDir dir;
        seed(dir.path(), present);
        UserDefaults defaults(dir.path(), domain);
        const Preferences preferences(defaults, ReleaseFeatures::v1(), legacy);
        QTEST(preferences.orderStyle(), "style");
        QTEST(preferences.playOrderSound(), "play");
        QTEST(preferences.celebrateBigOrders(), "celebrate");
        QTEST(defaults.integer(u"trelboPreferenceVersion"), "marker");
        QCOMPARE(preferences.orderIcon(), OrderIcon::mark); // never imported
    }

    // Both the identifier and the identity of the store object count. The last row uses the
    // production identifier and the same folder, but a separate object, and must not import.
    void onlyTheProductionStandardStoreImports_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("standard");
        QTest::addColumn<bool>("imports");
        QTest::newRow("production standard") << u"dev.trelbo.mac"_s << true << true;
        QTest::newRow("staging standard") << u"dev.trelbo.mac.staging"_s << true << false;
        QTest::newRow("production, not the standard object") << u"dev.trelbo.mac"_s << false << false;
    }

    void onlyTheProductionStandardStoreImports()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, standard);
        QFETCH(bool, imports);
        QTemporaryDir dir;
        // The older store has to be in place before Preferences is constructed, since it is looked
        // up then. No values are passed in by hand here, unlike in legacyImport().
        QCOMPARE(writeAtomically(dir.filePath(u"local.tillbop-island.json"_s),
                                 R"({"orderStyle": "ticker", "playOrderSound": false})"),
                 0);
        // Points the standard store at the temporary folder and the row's identifier, so this must
        // exist before standard() is called below.
        const UserDefaults::StandardOverride override(dir.path(),
                                                      BundleInfo(QJsonObject{{u"CFBundleIdentifier"_s, identifier}}));
        UserDefaults other(dir.path(), identifier);
        UserDefaults& defaults = standard ? UserDefaults::standard() : other;
        const Preferences preferences(defaults, ReleaseFeatures::v1());
        // The older file says ticker, so a successful import shows up as tickerRich after
        // resolving.
        QCOMPARE(preferences.orderStyle(), imports ? OrderStyle::tickerRich : OrderStyle::floodRich);
        QCOMPARE(preferences.playOrderSound(), !imports);
        // The number alone cannot tell a missing marker from a stored 0, so presence is checked
        // separately.
        QCOMPARE(defaults.object(u"trelboPreferenceVersion").has_value(), imports);
        QCOMPARE(defaults.integer(u"trelboPreferenceVersion"), imports ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
