#include "account_harness.h"

#include "model/texts.h"
#include "service/native_cache_slot.h"
#include "support/file_checks.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

// The whole way of one order, on the process's own clock and timers: a saved paired session
// connects by itself, and one live order frame gives exactly one alert.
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
};

QTEST_GUILESS_MAIN(AccountEndToEnd)
#include "tst_account_end_to_end.moc"
