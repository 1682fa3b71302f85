/*
 * Feeds small hand-built appcasts to parseAppcast and checks which releases come out, in feed
 * order, and which of them count as verifiable. The helpers nest: onLinux writes a correct
 * enclosure, item wraps it and feed wraps the items, so a test breaks one detail by replacing text
 * in the correct version. Two further groups check compareVersions and newestAbove, which picks an
 * update from a list. Expected values are matched by position, so adding or moving an item means
 * changing the expected lists too.
 */
#include "app/controls/appcast.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// 64 bytes leave one over after groups of three, so the Base64 text is 88 characters ending in
// "==". The unpadded case below depends on that ending.
const QByteArray signature(64, '\x5A');

// One <item>: `version` in the appcast namespace (empty: none), an enclosure with `attributes`.
QByteArray item(const QByteArray& version, const QByteArray& attributes, const QByteArray& extra = {})
{
    // With an empty version the element is left out entirely, which lets the attribute and
    // versionless cases be built from the same helper.
    QByteArray text = "<item><title>Trelbo</title>";
    if (!version.isEmpty())
        text += "<sparkle:version>" + version + "</sparkle:version>";
    return text + extra + "<enclosure " + attributes + "/></item>";
}

// Tests edit this text with replace, which does nothing when the text is not found. Changing the
// spelling of length="3" or sparkle:os="linux" here would quietly leave their broken items
// correct.
QByteArray onLinux(const QByteArray& name, const QByteArray& more = {})
{
    return "url=\"https://downloads.example.com/" + name + "\" length=\"3\" type=\"application/octet-stream\" sparkle:os=\"linux\" sparkle:edSignature=\""
           + signature.toBase64() + "\" " + more;
}

// The prefix is used only in the namespace declaration. Items keep whatever prefix they were
// written with, so a caller that passes another one must rename theirs as well.
QByteArray feed(const QByteArray& items, const QByteArray& prefix = "sparkle")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:" + prefix
           + "=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Trelbo</title>" + items
           + "</channel></rss>";
}

// A failed parse gives an empty list here, just like a feed without items. Tests that must tell
// the two apart look at the optional itself.
QStringList versionsOf(const std::optional<QList<AppcastItem>>& items)
{
    QStringList out;
    for (const AppcastItem& item : items.value_or(QList<AppcastItem>()))
        out.append(item.version);
    return out;
}

} // namespace

class Appcast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Items not for Linux, or without a version, are skipped; one whose download breaks a rule
    // (address, signature, length) is kept as a release that cannot be verified.
    void itemsThatBreakARuleAreSkippedOrUnverifiable()
    {
        // The version tells the expected fate: the items marked 9 must vanish, while the seven
        // marked 6 must stay but be unverifiable. Short is valid Base64 of 63 bytes; unpadded
        // holds all 64 bytes but lacks the closing "==".
        const QByteArray items =
            item("3", onLinux("Trelbo-3.tar.gz"), "<sparkle:shortVersionString>3.0 beta</sparkle:shortVersionString>")
            + item("9", onLinux("mac.zip").replace("sparkle:os=\"linux\"", "sparkle:os=\"macos\""))
            + item("9", onLinux("any.zip").replace("sparkle:os=\"linux\"", ""))
            + item("9", onLinux("upper.zip").replace("\"linux\"", "\"Linux\""))
            + item("6", onLinux("plain.zip").replace("https://", "http://"))
            + item("6", onLinux("relative.zip").replace("https://downloads.example.com/", ""))
            + item("6", onLinux("unsigned.zip").replace(signature.toBase64(), ""))
            + item("6", onLinux("short.zip").replace(signature.toBase64(), signature.chopped(1).toBase64()))
            + item("6", onLinux("unpadded.zip").replace(signature.toBase64(), signature.toBase64().chopped(2)))
            + item("6", onLinux("length.zip").replace("length=\"3\"", "length=\"3 bytes\""))
            + item("6", onLinux("negative.zip").replace("length=\"3\"", "length=\"-3\""))
            + item("9a", onLinux("version.zip"))
            + item("1..2", onLinux("dots.zip"))
            + item("", onLinux("attribute.zip", "sparkle:version=\"4\" sparkle:shortVersionString=\"4.0\""))
            + item("", onLinux("versionless.zip"))
            + item("5", onLinux("nolength.zip").replace("length=\"3\"", ""));
        const std::optional<QList<AppcastItem>> parsed = parseAppcast(feed(items));
        QVERIFY(parsed);
        QCOMPARE(versionsOf(parsed), (QStringList{u"3"_s, u"6"_s, u"6"_s, u"6"_s, u"6"_s, u"6"_s, u"6"_s, u"6"_s,
                                                  u"4"_s, u"5"_s}));
        // Position 0 is version 3, positions 1 to 7 are the broken downloads, 8 is version 4 and 9
        // is version 5. The last is still verifiable: a missing length is accepted, a malformed or
        // negative one is not.
        QList<bool> verifiable;
        for (const AppcastItem& kept : *parsed)
            verifiable.append(kept.verifiable);
        QCOMPARE(verifiable, (QList<bool>{true, false, false, false, false, false, false, false, true, true}));
        const AppcastItem& first = parsed->at(0);
        QCOMPARE(first.displayVersion, u"3.0 beta"_s);
        QCOMPARE(first.url, QUrl(u"https://downloads.example.com/Trelbo-3.tar.gz"_s));
        QCOMPARE(first.length, std::optional<qint64>(3));
        QCOMPARE(first.signature, signature);
        // Item 8 takes both versions from enclosure attributes. Item 9 has no short version, so
        // its plain version is displayed.
        QCOMPARE(parsed->at(8).displayVersion, u"4.0"_s);
        QCOMPARE(parsed->at(9).displayVersion, u"5"_s);
        QCOMPARE(parsed->at(9).length, std::nullopt);
    }

    void theNamespaceCountsNotItsPrefix()
    {
        // The replacement reaches element and attribute names but not the namespace address, where
        // "sparkle" is followed by a quote instead of a colon.
        QCOMPARE(versionsOf(parseAppcast(feed(item("3", onLinux("a.zip")).replace("sparkle:", "up:"), "up"))),
                 QStringList{u"3"_s});
        // The usual prefix bound to another namespace is not the appcast's.
        QByteArray foreign = feed(item("3", onLinux("a.zip")));
        foreign.replace("xml-namespaces/sparkle", "xml-namespaces/other");
        QCOMPARE(versionsOf(parseAppcast(foreign)), QStringList());
        // Items count only as rss/channel/item.
        QCOMPARE(versionsOf(parseAppcast(feed("<group>" + item("3", onLinux("a.zip")) + "</group>"))), QStringList());
    }

    void anUnreadableFeedFails_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // A DOCTYPE must stand between the XML declaration and the root, so the feed's own
        // declaration is cut off at "<rss". The text before that point is the same in each feed,
        // so the offset found in an empty one fits.
        QTest::newRow("DOCTYPE") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY v \"9\">]>")
                                        + feed(item("&v;", onLinux("a.zip"))).mid(feed({}).indexOf("<rss"));
        // Seven characters are the whole "</rss>" and the ">" of "</channel>", so the text ends
        // inside a tag.
        QTest::newRow("malformed") << feed(item("3", onLinux("a.zip"))).chopped(7);
        QTest::newRow("undefined entity") << feed(item("&v;", onLinux("a.zip")));
        QTest::newRow("not XML") << QByteArray("{\"items\": []}");
        QTest::newRow("empty") << QByteArray();
    }

    void anUnreadableFeedFails()
    {
        QFETCH(QByteArray, xml);
        QCOMPARE(parseAppcast(xml), std::nullopt);
    }

    void aFeedWithoutItemsIsEmpty()
    {
        // A readable feed with nothing in it gives an empty list, not nullopt, which is kept for
        // feeds that cannot be read.
        QCOMPARE(parseAppcast(feed({})), std::optional<QList<AppcastItem>>(QList<AppcastItem>()));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << u"1.2"_s << u"1.2"_s << 0;
        QTest::newRow("missing parts count 0") << u"1"_s << u"1.0.0"_s << 0;
        QTest::newRow("as numbers, not text") << u"1.10"_s << u"1.9"_s << 1;
        QTest::newRow("leading zeros") << u"010"_s << u"10"_s << 0;
        QTest::newRow("more parts") << u"2.0.1"_s << u"2"_s << 1;
        QTest::newRow("first part decides") << u"2"_s << u"1.99.99"_s << 1;
        // Both numbers exceed the unsigned 64-bit maximum of about 1.8e19 and differ only in the
        // last digit, so neither overflow nor rounding to double may enter the comparison.
        QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << u"99999999999999999998"_s << 1;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Only the sign of the result matters, so it is clamped to -1, 0 or 1. Swapping the
        // arguments must flip it.
        QCOMPARE(std::clamp(compareVersions(a, b), -1, 1), order);
        QCOMPARE(std::clamp(compareVersions(b, a), -1, 1), -order);
    }

    void theNewestAboveTheRunningVersionIsPicked()
    {
        auto make = [](const char* version, const char* name) {
            return AppcastItem{QString::fromLatin1(version), QString::fromLatin1(version),
                               QUrl(u"https://downloads.example.com/"_s + QString::fromLatin1(name)), std::nullopt, signature};
        };
        // 3.1 and 3.1.0 compare equal, so the earlier one in the list must win. The file name in
        // the address shows which was taken, and the older 2 at the front shows that position
        // alone does not decide.
        const QList<AppcastItem> items{make("2", "two"), make("3.1", "first"), make("1", "one"), make("3.1.0", "second")};
        QCOMPARE(newestAbove(items, u"1"_s)->url.fileName(), u"first"_s);
        QCOMPARE(newestAbove(items, u"3"_s)->url.fileName(), u"first"_s);
        // Equal to the running version is not newer.
        QCOMPARE(newestAbove(items, u"3.1"_s), std::nullopt);
        QCOMPARE(newestAbove(items, u"4"_s), std::nullopt);
        QCOMPARE(newestAbove({}, u"0"_s), std::nullopt);
    }
};

// Nothing here needs a window or a GUI application, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(Appcast)
#include "tst_appcast.moc"
