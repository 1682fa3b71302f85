/*
 * Pins the native helpers to known results: the base64url and challenge functions to a published
 * pair, the digest to fixed hashes, the clock to a manual time and the date parser to a table of
 * accepted and refused texts. The date table uses a negative expected value to mean that
 * nativeDate must throw, and its test body branches on that. The clock test depends on scope,
 * because the manual clock rules only while its object lives.
 */
#include "platform/clock.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <thread>

using namespace trelbo;
using namespace Qt::StringLiterals;

class NativeHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void challengeOfTheRfcVerifier()
    {
        // RFC 7636, appendix B.
        const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                        125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                        191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
        // The length is passed explicitly because the octets are binary data, not a terminated
        // string. 32 octets are 256 bits, which at 6 bits a character need 43 characters when no
        // padding is added.
        const QString verifier = nativeBase64Url(
            QByteArrayView(reinterpret_cast<const char*>(octets), sizeof octets));
        QCOMPARE(verifier, u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s);
        // The challenge hashes the 43 characters of the verifier text, not the 32 octets behind
        // it.
        QCOMPARE(nativeChallenge(verifier), u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
    }

    void proofsAreFreshBase64Url()
    {
        // Anchoring makes the pattern cover the whole string, so padding or an extra character
        // fails.
        static const QRegularExpression alphabet(
            QRegularExpression::anchoredPattern(u"[A-Za-z0-9_-]{43}"_s));
        const QString first = nativeProof();
        const QString second = nativeProof();
        QVERIFY(first != second);
        for (const QString& proof : {first, second}) {
            QVERIFY2(alphabet.match(proof).hasMatch(), qPrintable(proof));
            // A SHA-256 hash is 32 bytes too, so the challenge has the same 43-character form as
            // the proof.
            QVERIFY(alphabet.match(nativeChallenge(proof)).hasMatch());
        }
    }

    void digest()
    {
        QCOMPARE(nativeDigest(u"abc"),
                 u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
        QCOMPARE(nativeDigest(u"abc"), nativeDigest(u"abc"));
        QVERIFY(nativeDigest(u"abc") != nativeDigest(u"ABC"));
        // Over UTF-8 bytes: "é" is c3 a9.
        QCOMPARE(nativeDigest(u"\u00e9"),
                 u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"_s);
    }

    void nowFollowsTheManualClockOnAnyThread()
    {
        // The helper's reading must fall between two direct readings of the system clock.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 real = nativeNow();
        QVERIFY(real >= before && real <= QDateTime::currentMSecsSinceEpoch());
        {
            // The inner scope matters: the real time is expected again once this object is
            // destroyed.
            ManualClock clock(1'000);
            QCOMPARE(nativeNow(), qint64(1'000));
            clock.advance(500);
            qint64 seen = 0;
            std::thread reader([&seen] { seen = nativeNow(); });
            // Joining first makes the read of seen free of a race and ends the thread while the
            // manual clock still exists.
            reader.join();
            QCOMPARE(seen, qint64(1'500));
        }
        // Had the manual clock stayed in force, this would read 1500, far below the real time.
        QVERIFY(nativeNow() >= real);
    }

    void date_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected"); // Unix ms, or -1 for a refusal

        const qint64 base = 1'709'634'030'000; // 2024-03-05T10:20:30Z
        QTest::newRow("fraction") << u"2024-03-05T10:20:30.123Z"_s << base + 123;
        QTest::newRow("no fraction") << u"2024-03-05T10:20:30Z"_s << base;
        QTest::newRow("offset") << u"2024-03-05T12:20:30+02:00"_s << base;
        // 05:50:30.5 at four and a half hours behind UTC is 10:20:30.5Z, and the single digit 5
        // means 500 ms, not 5.
        QTest::newRow("negative offset") << u"2024-03-05T05:50:30.5-04:30"_s << base + 500;
        QTest::newRow("nine digits cut") << u"2024-03-05T10:20:30.123456789Z"_s << base + 123;
        // Rounding .9999 would give 1000 ms and move the time into the next second.
        QTest::newRow("cut, not rounded") << u"2024-03-05T10:20:30.9999Z"_s << base + 999;
        QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_s << qint64(1'709'164'800'000);

        QTest::newRow("no zone") << u"2024-03-05T10:20:30"_s << qint64(-1);
        QTest::newRow("date alone") << u"2024-03-05"_s << qint64(-1);
        QTest::newRow("lower-case t") << u"2024-03-05t10:20:30Z"_s << qint64(-1);
        QTest::newRow("lower-case z") << u"2024-03-05T10:20:30z"_s << qint64(-1);
        QTest::newRow("time alone") << u"10:00Z"_s << qint64(-1);
        QTest::newRow("month 13") << u"2024-13-05T10:20:30Z"_s << qint64(-1);
        QTest::newRow("30 February") << u"2024-02-30T10:20:30Z"_s << qint64(-1);
        // Hour 24 is refused, not read as midnight of the following day.
        QTest::newRow("hour 24") << u"2024-03-05T24:00:00Z"_s << qint64(-1);
        QTest::newRow("second 60") << u"2024-03-05T10:20:60Z"_s << qint64(-1);
        QTest::newRow("comma fraction") << u"2024-03-05T10:20:30,123Z"_s << qint64(-1);
        // One digit more than the nine accepted above is refused, not cut.
        QTest::newRow("ten digits") << u"2024-03-05T10:20:30.1234567890Z"_s << qint64(-1);
        QTest::newRow("offset without colon") << u"2024-03-05T12:20:30+0200"_s << qint64(-1);
        // A pattern ending in $ would let this through, since $ also matches before a final line
        // feed.
        QTest::newRow("trailing line feed") << u"2024-03-05T10:20:30Z\n"_s << qint64(-1);
        // The escapes spell 2024 in digits that Unicode-aware checks such as QChar::isDigit
        // accept, so the parser has to insist on ASCII.
        QTest::newRow("Arabic-Indic digits")
            << u"\u0662\u0660\u0662\u0664-03-05T10:20:30Z"_s << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }

    void date()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        if (expected < 0) {
            try {
                nativeDate(text);
                // QFAIL does not throw a NativeFailure, so the handler below cannot take this
                // report for the expected refusal.
                QFAIL("accepted");
            } catch (const NativeFailure& failure) {
                QCOMPARE(failure.kind(), NativeFailure::invalidResponse);
            }
            return;
        }
        const QDateTime time = nativeDate(text);
        QCOMPARE(time.toMSecsSinceEpoch(), expected);
        // Equal milliseconds do not prove this: the rows with an offset must also come back
        // expressed in UTC.
        QCOMPARE(time.timeSpec(), Qt::UTC);
    }
};

QTEST_GUILESS_MAIN(NativeHelpersTest)
#include "tst_native_helpers.moc"
