/*
 * Checks which setup links yield a shop name and how the staging and production editions differ in
 * name, link scheme and folders. storeHint() and editions() each run once per row of their data
 * function. A link is accepted only in one narrow spelling, so most of its rows expect no result.
 * The folder test changes the process environment for a moment, and that has to be finished before
 * its result is compared.
 */
#include "build_settings.h"
#include "model/product_identity.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {
// The suffix comes from the build settings, so the rows follow whatever is configured. Order
// matters: the next constant is built from this one.
const QString suffix = shopDomainSuffix.toString();
const QString shop = u"abc-1."_s + suffix;
} // namespace

class ProductIdentityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storeHint_data()
    {
        QTest::addColumn<bool>("staging");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected"); // empty: none

        const QString base = u"trelbo://setup?shop="_s;
        QTest::newRow("accepted") << false << base + shop << shop;
        // Each edition answers to its own scheme alone, so the same link gives a shop in one
        // edition and nothing in the other.
        QTest::newRow("staging link in production") << false << u"trelbo-staging://setup?shop="_s + shop << QString();
        QTest::newRow("production link in staging") << true << base + shop << QString();
        QTest::newRow("staging link in staging") << true << u"trelbo-staging://setup?shop="_s + shop << shop;
        // Capitals are refused, not converted to lower case.
        QTest::newRow("capitals") << false << base + u"Abc-1."_s + suffix << QString();
        QTest::newRow("leading hyphen") << false << base + u"-abc."_s + suffix << QString();
        // A DNS label may have at most 63 characters; this row and the next stand on either side
        // of that limit.
        QTest::newRow("63-character label") << false << base + QString(63, u'a') + u'.' + suffix << QString(63, u'a') + u'.' + suffix;
        QTest::newRow("64-character label") << false << base + QString(64, u'a') + u'.' + suffix << QString();
        QTest::newRow("trailing slash") << false << base + shop + u'/' << QString();
        QTest::newRow("text after suffix") << false << base + shop + u".evil.com"_s << QString();
        // %0A decodes to a line feed. A regular expression ending in $ may match before a final
        // line feed, so the end of the value needs a stricter check.
        QTest::newRow("line feed after suffix") << false << base + shop + u"%0A"_s << QString();
        // The first shop item is final: BAD is refused, and the valid one after it is not tried.
        QTest::newRow("first shop decides") << false << base + u"BAD&shop="_s + shop << QString();
        QTest::newRow("first shop wins") << false << base + shop + u"&shop=other."_s + suffix << shop;
        QTest::newRow("other items first") << false << u"trelbo://setup?x=1&shop="_s + shop << shop;
        QTest::newRow("shop without value") << false << u"trelbo://setup?shop"_s << QString();
        // An empty first value also settles the matter; the search does not go on to the second.
        QTest::newRow("empty shop") << false << u"trelbo://setup?shop=&shop="_s + shop << QString();
        QTest::newRow("user name") << false << u"trelbo://me@setup?shop="_s + shop << QString();
        // The user name is empty here, so testing it for emptiness would not be enough; the @
        // itself rules the link out.
        QTest::newRow("empty user") << false << u"trelbo://@setup?shop="_s + shop << QString();
        QTest::newRow("user and password") << false << u"trelbo://me:pw@setup?shop="_s + shop << QString();
        // URL parsers such as QUrl turn scheme and host into lower case, so this row and the next
        // require that the spelling in the link itself counts.
        QTest::newRow("upper-case scheme") << false << u"TRELBO://setup?shop="_s + shop << QString();
        QTest::newRow("upper-case host") << false << u"trelbo://SETUP?shop="_s + shop << QString();
        QTest::newRow("other host") << false << u"trelbo://resume?shop="_s + shop << QString();
        QTest::newRow("no query") << false << u"trelbo://setup"_s << QString();
        QTest::newRow("no slashes") << false << u"trelbo:setup?shop="_s + shop << QString();
        // Percent-encoding is undone before the check: abc%2D1 becomes abc-1 and passes.
        QTest::newRow("encoded value") << false << u"trelbo://setup?shop=abc%2D1."_s + suffix << shop;
    }

    void storeHint()
    {
        QFETCH(bool, staging);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        const auto hint = AppEnvironment{staging}.storeHint(link);
        // An empty expected string stands for nullopt, so an accepted but empty shop would fail.
        QCOMPARE(hint, expected.isEmpty() ? std::nullopt : std::optional(expected));
    }

    void editions_data()
    {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<bool>("staging");
        QTest::newRow("staging") << QJsonObject{{u"TrelboEnvironment"_s, u"staging"_s}} << true;
        // Only the exact text "staging" selects that edition; another spelling, another type or a
        // missing key gives production.
        QTest::newRow("capital S") << QJsonObject{{u"TrelboEnvironment"_s, u"Staging"_s}} << false;
        QTest::newRow("a number") << QJsonObject{{u"TrelboEnvironment"_s, 1}} << false;
        QTest::newRow("missing") << QJsonObject{} << false;
    }

    void editions()
    {
        QFETCH(QJsonObject, info);
        QFETCH(bool, staging);
        const AppEnvironment environment = AppEnvironment::from(BundleInfo(info));
        QCOMPARE(environment.staging, staging);
        QCOMPARE(environment.name(), staging ? u"Trelbo Staging"_s : u"Trelbo"_s);
        QCOMPARE(environment.scheme(), staging ? u"trelbo-staging"_s : u"trelbo"_s);
    }

    void supportFolders()
    {
        QCOMPARE(ProductIdentity::supportDirectory(u"/d"_s, AppEnvironment{false}), u"/d/Trelbo"_s);
        QCOMPARE(ProductIdentity::supportDirectory(u"/d"_s, AppEnvironment{true}), u"/d/Trelbo Staging"_s);
        QCOMPARE(ProductIdentity::legacySupportDirectory(u"/d"_s), u"/d/tillbop"_s);

        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // The XDG rules ask for absolute paths and have relative ones ignored, so the default
        // below the home folder is expected.
        qputenv("XDG_DATA_HOME", "relative/data");
        const QString fromRelative = ProductIdentity::supportDirectory(AppEnvironment{false});
        // Set again before the comparison, because a failing QCOMPARE returns at once and would
        // leave the relative path for later tests.
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(fromRelative, qEnvironmentVariable("HOME") + u"/.local/share/Trelbo"_s);
    }
};

QTEST_GUILESS_MAIN(ProductIdentityTest)
#include "tst_product_identity.moc"
