#include "account_harness.h"

#include "model/texts.h"
#include "service/native_cache_slot.h"
#include "support/await_task.h"
#include "support/file_checks.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

// The whole way of one order, on the process's own clock and timers: a saved paired session
// connects by itself, or a new user signs in and pairs a store; one live order frame gives
// exactly one alert.
class AccountEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneLiveOrderAlertsOnce()
    {
        Harness h(false);
        for (qint64 cursor = 1; cursor <= 3; ++cursor)
            h.stream.append(samples::event(cursor, h.now() - 3'600'000));
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        QCOMPARE(account.message(), texts::connectedLive);
        QCOMPARE(account.cached()->cursor, 3);

        NativeEvent event = samples::event(4, h.now() - 500);
        event.amount_minor = 12'345;
        h.stream.append(event);
        const QByteArray frame =
            QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact);
        FakeSocket* socket = h.fake.sockets().first();
        QSignalSpy displays(&account, &NativeAccount::cachedChanged);
        socket->sendText(frame);
        QTRY_COMPARE(h.alerts.size(), 1);
        QCOMPARE(h.alerts.first().first, event.order(2));
        QCOMPARE(h.alerts.first().first.amount, 123.45);
        QCOMPARE(h.alerts.first().second, 4);
        QTRY_COMPARE(account.cached()->cursor, 4);

        const NativeCacheSlot slot = NativeCacheSlot::decode(bytesOf(h.cacheOf(h.session())->filePath()));
        const auto stored = std::find_if(slot.state->events.cbegin(), slot.state->events.cend(),
                                         [](const NativeCachedEvent& cached) { return cached.value.cursor == 4; });
        QVERIFY(stored != slot.state->events.cend() && stored->notified);

        // The same frame again is caught up and shown, never alerted.
        const qsizetype shown = displays.size();
        socket->sendText(frame);
        QVERIFY(QTest::qWaitFor([&] { return displays.size() > shown; }));
        QCOMPARE(h.alerts.size(), 1);
        QCOMPARE(account.phase(), NativeAccount::Phase::connected);
    }

    // From nothing to a live order: sign in through the browser, approve, pair the store that the
    // store admin approves, connect, and one alert for one order. Then sign out.
    void signInPairAndAlert()
    {
        Harness h(false);
        h.timing.approvalIntervalMs = 20;
        h.scriptApprovals();
        h.answerSessionChecks();
        h.stream.append(samples::event(1, h.now() - 3'600'000));
        NativeAccount& account = h.make();
        account.start();

        QVERIFY(awaitTask(account.beginSignIn()).done);
        QCOMPARE(account.phase(), NativeAccount::Phase::browserApproval);
        QVERIFY(h.fake.waitForRequests(statusPath));
        h.signInStatus = u"approved"_s;

        // The pairing starts by itself once the sign-in is approved.
        QVERIFY(h.fake.waitForRequests(pairingStatusPath));
        QCOMPARE(account.phase(), NativeAccount::Phase::pairingWith(pairingId));
        h.pairingStatus = u"approved"_s;
        QVERIFY(h.send(0, h.ready()));
        QTRY_COMPARE(account.phase(), NativeAccount::Phase::connected);

        NativeEvent event = samples::event(2, h.now() - 500);
        h.stream.append(event);
        h.fake.sockets().first()->sendText(
            QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact));
        QTRY_COMPARE(h.alerts.size(), 1);
        QCOMPARE(h.alerts.first().second, 2);

        QCOMPARE(h.opened.size(), 2);
        QCOMPARE(h.opened.at(0).toString(QUrl::FullyEncoded), h.fake.origin() + u"/native/sign-in?id="_s + signInId);
        QCOMPARE(h.opened.at(1).toString(QUrl::FullyEncoded), h.fake.origin() + u"/native/connect?id="_s + pairingId);
        QVERIFY(h.vault->contains(h.origin()));
        QCOMPARE(h.saved()->scope, std::optional(samples::scope()));
        QCOMPARE(h.saved()->token, newToken);
        QCOMPARE(h.activations, 2);

        QVERIFY(awaitTask(account.signOut()).done);
        QCOMPARE(account.phase(), NativeAccount::Phase::signedOut);
        QVERIFY(!h.vault->contains(h.origin()));
        FakeSocket* socket = h.fake.sockets().first();
        QVERIFY(socket->waitForDisconnected());
        QCOMPARE(socket->clientCloseCode(), std::optional<quint16>(1001));
        const QList<FakeService::Request> signOuts = h.fake.requests(signOutPath);
        QCOMPARE(signOuts.size(), 1);
        QCOMPARE(signOuts.first().header("Authorization"), "Bearer " + newToken.toUtf8());
        QCOMPARE(h.alerts.size(), 1);
    }
};

QTEST_GUILESS_MAIN(AccountEndToEnd)
#include "tst_account_end_to_end.moc"
