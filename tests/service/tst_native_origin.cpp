/*
 * Checks how text becomes a NativeOrigin: which spellings are accepted, the one normalised key
 * that each accepted spelling yields, and the URLs and JSON built from it. Data functions fill
 * tables, and the slot with the same name minus the suffix runs once per row, so a new case is
 * usually just a new row. An empty expected key stands for refusal, seen either as a thrown
 * NativeFailure or as an empty optional from the configured lookup.
 */
#include "service/native_failure.h"
#include "service/native_origin.h"

#include <QJsonArray>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

class NativeOriginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("key"); // empty: refused with configuration

        QTest::newRow("https") << u"https://api.example.com"_s << false << u"https://api.example.com/"_s;
        QTest::newRow("https with root and port") << u"https://h.example:8443/"_s << false << u"https://h.example:8443/"_s;
        QTest::newRow("https localhost without local") << u"https://localhost"_s << false << u"https://localhost/"_s;
        QTest::newRow("http localhost only with local") << u"http://localhost:8080"_s << true << u"http://localhost:8080/"_s;
        QTest::newRow("http 127.0.0.1 with local") << u"http://127.0.0.1:9"_s << true << u"http://127.0.0.1:9/"_s;
        QTest::newRow("http localhost without local") << u"http://localhost:8080"_s << false << QString();
        QTest::newRow("http other host even with local") << u"http://10.0.0.1"_s << true << QString();
        QTest::newRow("path") << u"https://h.example/x"_s << false << QString();
        QTest::newRow("user") << u"https://me@h.example"_s << false << QString();
        QTest::newRow("password") << u"https://me:pw@h.example"_s << false << QString();
        // Any "@" in the authority: the same server under another key.
        QTest::newRow("empty user") << u"https://@h.example"_s << false << QString();
        QTest::newRow("empty user and password") << u"https://:@h.example"_s << false << QString();
        QTest::newRow("empty user, localhost") << u"http://@localhost:8080"_s << true << QString();
        QTest::newRow("query") << u"https://h.example?q"_s << false << QString();
        // A bare "?" counts as a query although nothing follows it, so testing for non-empty query
        // text would not be enough.
        QTest::newRow("empty query") << u"https://h.example?"_s << false << QString();
        QTest::newRow("fragment") << u"https://h.example#f"_s << false << QString();
        QTest::newRow("no host") << u"https://"_s << false << QString();
        QTest::newRow("empty") << QString() << true << QString();
        // By URL syntax the part before the colon is the scheme, so this text has the scheme
        // "localhost" and no host.
        QTest::newRow("scheme-less host and port") << u"localhost:8080"_s << true << QString();
        QTest::newRow("other scheme") << u"ftp://h.example"_s << false << QString();
        QTest::newRow("space") << u"https://h example"_s << false << QString();
    }

    void validation()
    {
        QFETCH(QString, text);
        QFETCH(bool, local);
        QFETCH(QString, key);
        try {
            // A row that should be refused but is accepted still fails: its expected key is empty,
            // and an empty key cannot end in a slash.
            const NativeOrigin origin(text, local);
            QCOMPARE(origin.key(), key);
            QVERIFY(origin.key().endsWith(u'/'));
            QCOMPARE(NativeOrigin(origin.key(), local), origin);
        } catch (const NativeFailure& failure) {
            QVERIFY2(key.isEmpty(), "a valid origin was refused");
            QCOMPARE(failure.kind(), NativeFailure::configuration);
        }
    }

    void endpointJoinsWithOneSlash()
    {
        // The origin already ends in a slash, so leading slashes of the path are dropped, as is a
        // trailing one. Resolving "//native/sign-in" as a relative URL instead would make "native"
        // the host.
        const NativeOrigin origin(u"http://127.0.0.1:8080/"_s, true);
        QCOMPARE(origin.endpoint(u"/api/native/records/").toString(), u"http://127.0.0.1:8080/api/native/records"_s);
        QCOMPARE(origin.endpoint(u"api/native/records").toString(), u"http://127.0.0.1:8080/api/native/records"_s);
        QCOMPARE(origin.endpoint(u"//native/sign-in").toString(), u"http://127.0.0.1:8080/native/sign-in"_s);
    }

    void configured_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("key"); // empty: none

        QTest::newRow("https") << QJsonValue(u"https://api.example.com"_s) << u"https://api.example.com/"_s;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("not text") << QJsonValue(QJsonArray{u"https://api.example.com"_s}) << QString();
        // The same text passes in validation() when the local flag is true, so the configured
        // lookup must not grant that permission.
        QTest::newRow("plain http is never configured") << QJsonValue(u"http://localhost:8080"_s) << QString();
    }

    void configured()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, key);
        QJsonObject dictionary;
        if (!value.isUndefined())
            dictionary.insert(u"TrelboAPIOrigin"_s, value);
        const std::optional<NativeOrigin> origin = NativeOrigin::configured(BundleInfo(dictionary));
        // A missing origin becomes an empty string here. That cannot hide a wrong result, because
        // an accepted key ends in a slash and is not empty.
        QCOMPARE(origin ? origin->key() : QString(), key);
    }

    void jsonFormKeepsTheUrl()
    {
        const NativeOrigin origin(u"https://h.example:8443"_s);
        // The added root slash shows that the normalised key is written, not the text given to the
        // constructor.
        QCOMPARE(origin.toJson(), QJsonObject({{u"url"_s, u"https://h.example:8443/"_s}}));
        QCOMPARE(NativeOrigin::fromJson(origin.toJson()), origin);
    }
};

// Runs the slots with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(NativeOriginTest)
#include "tst_native_origin.moc"
