/*
 * Checks the user-facing sentences of NativeFailure and that a thrown failure keeps its kind,
 * status and text when caught as a std::exception. A table supplies kind, status and expected
 * text, and one test body throws and catches a failure for each row. A separate test looks at the
 * raw UTF-8 bytes of the two sentences that contain an apostrophe.
 */
#include "service/native_failure.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

class NativeFailureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sentence_data()
    {
        // The kind travels as int, so the enum needs no metatype declaration; the test body casts
        // it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint32>("status");
        QTest::addColumn<QString>("expected");

        const QString keychain = u"Unlock your computer to access the session in the keyring, then retry."_s;
        // The two keychain rows differ only in status and expect the same text, so a status code
        // must not leak into the sentence.
        QTest::newRow("keychain 0") << int(NativeFailure::keychain) << 0 << keychain;
        QTest::newRow("keychain -25308") << int(NativeFailure::keychain) << -25308 << keychain;
        QTest::newRow("configuration") << int(NativeFailure::configuration) << 0
                                       << u"Sign-in is unavailable in this build."_s;
        QTest::newRow("unauthorized") << int(NativeFailure::unauthorized) << 0
                                      << u"Your session ended. Sign in again."_s;
        QTest::newRow("denied")
            << int(NativeFailure::denied) << 0
            << u"Store access needs approval again. Open Trelbo in your store admin, then pair this computer again."_s;
        QTest::newRow("invalidGrant")
            << int(NativeFailure::invalidGrant) << 0
            << u"Approval isn\u2019t ready or has expired. Approve in your browser, then retry, or start a new request."_s;
        QTest::newRow("invalidResponse") << int(NativeFailure::invalidResponse) << 0
                                         << u"The service returned an unexpected response. Please retry."_s;
        QTest::newRow("rateLimited") << int(NativeFailure::rateLimited) << 0
                                     << u"Please wait a minute before trying again."_s;
        QTest::newRow("storage") << int(NativeFailure::storage) << 0
                                 << u"The local alert cache couldn\u2019t be saved. Please retry."_s;
        QTest::newRow("superseded") << int(NativeFailure::superseded) << 0
                                    << u"This connection was replaced."_s;
        QTest::newRow("updateRequired")
            << int(NativeFailure::updateRequired) << 0
            << u"This version of Trelbo is too old to connect. Update to keep getting alerts."_s;
    }

    void sentence()
    {
        QFETCH(int, kind);
        QFETCH(qint32, status);
        QFETCH(QString, expected);

        try {
            throw NativeFailure(NativeFailure::Kind(kind), status);
        } catch (const std::exception& thrown) {
            // The pointer form of the cast yields null on a mismatch, where the reference form
            // would throw std::bad_cast out of the handler.
            const auto* failure = dynamic_cast<const NativeFailure*>(&thrown);
            // QVERIFY returns on failure, so a null pointer is not dereferenced below.
            QVERIFY(failure);
            QCOMPARE(int(failure->kind()), kind);
            QCOMPARE(failure->status(), status);
            QCOMPARE(failure->description(), expected);
            QCOMPARE(QByteArray(thrown.what()), expected.toUtf8());
            // Linux words only: the user's computer and the desktop keyring.
            QVERIFY(!expected.contains(u"Mac"_s) && !expected.contains(u"Keychain"_s));
        }
    }

    void typographicApostrophe()
    {
        for (NativeFailure::Kind kind : {NativeFailure::invalidGrant, NativeFailure::storage}) {
            // what() is called on a temporary, so the bytes are copied before the statement ends
            // and the failure is destroyed.
            const QByteArray bytes = NativeFailure(kind).what();
            // These three bytes are the UTF-8 form of U+2019; finding them shows that what() is
            // not converted to Latin-1 or a locale encoding.
            QVERIFY2(bytes.contains("\xE2\x80\x99"), bytes.constData());
            QVERIFY(!bytes.contains('\''));
        }
    }
};

QTEST_GUILESS_MAIN(NativeFailureTest)
#include "tst_native_failure.moc"
