/*
 * Tests how the account gets from a saved session to a live connection, and what it does when a
 * step fails. One cycle is a session check, a ticket, a socket, a ready frame and then a records
 * request; the tests break it at one of these points and look at the phase, message, vault, cache
 * file and next timer. Each test has its own Harness on manual time, so waits are exact and pass
 * only when the test moves the clock. Network replies still take real time, which is why results
 * are polled for.
 */
#include "account_harness.h"

#include "model/texts.h"
#include "service/keyring_status.h"
#include "service/native_cache_slot.h"
#include "service/native_socket.h"
#include "support/await_task.h"
#include "support/file_checks.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until the fake has answered a request of its own delayed by `ms`: any reply
// the fake delayed less and sent earlier has reached the client by then.
void afterFakeDelay(FakeService& fake, int ms)
{
    // This waits in real time, which the manual clock doesn't touch. Tests use it to show that
    // something did not happen: a late reply would have come in by the time the probe is answered.
    // A failed QVERIFY here leaves only this helper, though the test is still marked as failed.
    const QString probe = u"/probe"_s;
    fake.enqueue(probe, Reply::json(QJsonObject()).delayed(ms));
    QVERIFY(awaitTask(fake.api().requestJson(probe, std::nullopt, std::nullopt)).done);
    QCoreApplication::processEvents();
}

void sendJson(FakeSocket* socket, const QJsonObject& object)
{
    // Sends at once on a socket the test already holds, where Harness::send() would first wait for
    // one to open.
    socket->sendText(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The next cycle's wait is due `ms` from now, with nothing earlier pending.
bool backoffDue(Harness& h, qint64 ms)
{
    // nextDue() is the earliest wait of all, so an upkeep due sooner would hide the back-off.
    // Tests with long waits move the upkeep out of the way first.
    return QTest::qWaitFor([&] { return h.manual->nextDue() == h.now() + ms; });
}

} // namespace

// Slots ending in _data supply the rows for the test of the same name, which Qt then runs once per
// row, with init() before each.
class AccountConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every warning fails: Qt warns when a request is aborted or given an error twice.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }

    // ---- The way in ---------------------------------------------------------------------------

    void happyPath_data()
    {
        QTest::addColumn<QString>("email"); // in the session check's reply; empty: none
        QTest::addColumn<QString>("saved");

        QTest::newRow("new address") << u"new@example.com"_s << u"new@example.com"_s;
        QTest::newRow("no address keeps the old") << QString() << u"owner@example.com"_s;
    }

    void happyPath()
    {
        QFETCH(QString, email);
        QFETCH(QString, saved);
        Harness h;
        // Two days, where the planted session has one, so finding this expiry in the vault proves
        // that the reply was saved.
        const qint64 expiry = h.now() + 2 * day;
        h.fake.route(sessionPath, [&](const FakeService::Request&) {
            return Reply::json(sessionReply(expiry, userId, email.isEmpty() ? std::nullopt : std::optional(email)));
        });
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        // Waits for the first socket, so the session check and the ticket request have already
        // been answered by now.
        FakeSocket* socket = h.send(0, h.ready());
        QVERIFY(socket);
        QTRY_COMPARE(account.phase(), Phase::connected);
        QCOMPARE(account.message(), texts::connectedLive);
        QVERIFY(account.cached());
        QCOMPARE(account.cached()->snapshot.records.local_date, h.stream.records.local_date);

        // The token travels as a bearer header on the check and the ticket request. The socket's
        // handshake carries the short ticket in its protocol offer instead.
        const FakeService::Request check = h.fake.requests(sessionPath).first();
        QCOMPARE(check.method, "GET");
        QCOMPARE(check.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(h.fake.requests(ticketPath).first().header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(h.fake.handshakes().size(), 1);
        QCOMPARE(QString::fromLatin1(h.fake.handshakes().first().offer),
                 u"trelbo.v1, ticket."_s + h.fake.issuedTickets().last());

        // One save, made by the account itself and not by the user. The planted session is not
        // among the counted calls.
        QCOMPARE(callsOf(*h.vault, Op::Save), 1);
        QCOMPARE(h.vault->calls().last().userInitiated, false);
        const std::optional<NativeSession> stored = h.saved();
        QCOMPARE(stored->expiresAt.toMSecsSinceEpoch(), expiry);
        QCOMPARE(stored->email, std::optional(saved));
        QCOMPARE(account.email(), std::optional(saved));
        QCOMPARE(stored->scope, std::optional(samples::scope()));
    }

    // What the account says on its way in, with and without alerts saved by an earlier run.
    void messagesOnTheWayIn_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QList<int>>("phases");
        QTest::addColumn<QStringList>("messages");

        const QString signedIn = texts::accountSignedIn.toString();
        const QString connecting = texts::accountConnecting.toString();
        const QString live = texts::connectedLive.toString();
        // Saved alerts add one step, "reconnecting" in the offline phase, between connecting and
        // live. Without them the account stays in the signed-in phase until it is connected.
        QTest::newRow("saved alerts")
            << true << QList<int>{Phase::signedIn, Phase::signedIn, Phase::offline, Phase::connected}
            << QStringList{signedIn, connecting, texts::accountReconnecting.toString(), live};
        QTest::newRow("nothing saved") << false << QList<int>{Phase::signedIn, Phase::signedIn, Phase::connected}
                                       << QStringList{signedIn, connecting, live};
    }

    void messagesOnTheWayIn()
    {
        QFETCH(bool, saved);
        QFETCH(QList<int>, phases);
        QFETCH(QStringList, messages);
        Harness h;
        h.answerSessionChecks();
        h.plant(h.session());
        if (saved)
            QVERIFY(h.plantCache(h.session()));
        NativeAccount& account = h.make();
        // Phase and message are recorded at the same signal, so entry n of one list belongs to
        // entry n of the other.
        QList<int> seenPhases;
        QStringList seenMessages;
        connect(&account, &NativeAccount::messageChanged, this, [&](const QString& message) {
            seenPhases.append(account.phase().kind());
            seenMessages.append(message);
        });
        // Sampled when the check reaches the fake, before any reply, to show that the saved alerts
        // didn't wait for the network.
        bool cachedBeforeTheCheck = false;
        connect(&h.fake, &FakeService::requestReceived, this, [&](const FakeService::Request& request) {
            if (request.path == sessionPath)
                cachedBeforeTheCheck = account.cached().has_value();
        });

        account.start();
        QVERIFY(h.send(0, h.ready()));
        QTRY_COMPARE(account.phase(), Phase::connected);
        QCOMPARE(seenMessages, messages);
        QCOMPARE(seenPhases, phases);
        // Saved alerts are shown while the connection is still being made.
        QCOMPARE(cachedBeforeTheCheck, saved);
    }

    // resume() refuses while an account action runs, while the keyring still holds a session that
    // could not be removed, and without a paired store: nothing changes and nothing is sent.
    void resumeRefused_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("busy") << u"busy"_s;
        QTest::newRow("keyring removal pending") << u"removal"_s;
        QTest::newRow("no store") << u"unpaired"_s;
    }

    void resumeRefused()
    {
        QFETCH(QString, blocked);
        Harness h;
        h.answerSessionChecks();
        // Only the last row plants a session without a store; the other two have one, so the flag
        // set below is all that can hold them back.
        h.plant(h.session(blocked != u"unpaired"));
        NativeAccount& account = h.make();
        // Set before start(), so that start() opens no connection either and the request count
        // below can stay at 0.
        if (blocked == u"busy")
            account.setBusy(true);
        if (blocked == u"removal")
            account.setNeedsKeychainRemoval(true);
        account.start();
        QCOMPARE(account.phase(), Phase::signedIn);
        // Watches from after start(), so it counts only what resume() changes.
        QSignalSpy changes(&account, &AccountLink::changed);

        account.resume();
        QCOMPARE(changes.count(), 0);
        // A request would reach the fake a little later, so a count of 0 right after resume()
        // would prove nothing.
        afterFakeDelay(h.fake, 20);
        QCOMPARE(h.fake.requestCount(sessionPath), 0);
        QCOMPARE(changes.count(), 0);
    }

    // ---- The session check ----------------------------------------------------------------------

    void sessionCheck_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("vault"); // kept, removed, unscoped

        const QString signedOut = texts::accountSignedOut.toString();
        const QString retrying = texts::accountRetrying.toString();
        // The outcomes fall into four groups. A session that is gone, foreign or expired is
        // removed from the vault. A 403 keeps the sign-in but drops the store. A 426 keeps
        // everything and asks for an update. The remaining failures keep everything and try again.
        QTest::newRow("null") << u"null"_s << int(Phase::signedOut) << signedOut << u"removed"_s;
        QTest::newRow("another user") << u"foreign"_s << int(Phase::signedOut) << signedOut << u"removed"_s;
        QTest::newRow("401 on the check") << u"401"_s << int(Phase::signedOut) << signedOut << u"removed"_s;
        QTest::newRow("401 on the ticket") << u"ticket 401"_s << int(Phase::signedOut) << signedOut
                                           << u"removed"_s;
        QTest::newRow("expired meanwhile") << u"expired"_s << int(Phase::signedOut) << signedOut << u"removed"_s;
        QTest::newRow("403") << u"403"_s << int(Phase::needsApproval) << texts::failureDenied.toString()
                             << u"unscoped"_s;
        QTest::newRow("426") << u"426"_s << int(Phase::updateRequired)
                             << texts::failureUpdateRequired.toString() << u"kept"_s;
        QTest::newRow("500") << u"500"_s << int(Phase::offline) << retrying << u"kept"_s;
        QTest::newRow("expiry without zone") << u"zoneless"_s << int(Phase::offline) << retrying << u"kept"_s;
        QTest::newRow("save refused") << u"save refused"_s << int(Phase::offline) << retrying << u"kept"_s;
    }

    void sessionCheck()
    {
        QFETCH(QString, scenario);
        QFETCH(int, phase);
        QFETCH(QString, message);
        QFETCH(QString, vault);
        Harness h;
        // The default answer. Replies queued below are used before it, so each scenario spoils one
        // step and leaves the others working.
        h.answerSessionChecks();
        QJsonObject reply = sessionReply(h.now() + day);
        if (scenario == u"null")
            h.fake.enqueue(sessionPath, Reply::json(QJsonValue::Null));
        if (scenario == u"foreign")
            h.fake.enqueue(sessionPath, Reply::json(sessionReply(h.now() + day, u"user-2"_s)));
        if (scenario == u"401" || scenario == u"403" || scenario == u"500")
            h.fake.enqueue(sessionPath, Reply::withStatus(scenario.toInt()));
        if (scenario == u"426")
            h.fake.enqueue(sessionPath, Reply::json(QJsonObject{{u"error"_s, u"update_required"_s}}, 426));
        if (scenario == u"ticket 401")
            h.fake.enqueue(ticketPath, Reply::withStatus(401));
        if (scenario == u"zoneless") {
            // The time is well formed but names no zone, so it doesn't fix a moment. The account
            // must treat the reply as a failure and not guess one.
            reply.insert(u"session"_s, QJsonObject{{u"expiresAt"_s, u"2030-01-01T00:00:00"_s}});
            h.fake.enqueue(sessionPath, Reply::json(reply));
        }
        // Here the service's reply is good and the keyring is what fails.
        if (scenario == u"save refused")
            h.vault->failWithStatus(Op::Save, keyringStatus::locked);
        const NativeSession session = h.session();
        h.plant(session);

        NativeAccount& account = h.make();
        account.start();
        // Taken before the clock can jump, as the upkeep is counted from the start.
        const qint64 upkeepDue = h.now() + 60'000;
        // The connection's first cycle begins on the next turn.
        if (scenario == u"expired")
            h.clock->set(session.expiresAt.toMSecsSinceEpoch());
        // Phase and message are polled separately, because one can change before the other.
        QTRY_COMPARE(int(account.phase().kind()), phase);
        QTRY_COMPARE(account.message(), message);
        QCOMPARE(h.fake.requestCount(sessionPath), scenario == u"expired" ? 0 : 1);

        const std::optional<NativeSession> stored = h.saved();
        if (vault == u"removed") {
            QVERIFY(!stored);
            QVERIFY(!account.signedIn());
        } else if (vault == u"unscoped") {
            // Both the scope and the shop's domain must go, while the token stays so that the user
            // can pair again without signing in.
            QVERIFY(stored && !stored->scope && !stored->shopDomain);
            QCOMPARE(stored->token, token);
            QVERIFY(account.signedIn() && !account.hasPairedStore());
        } else {
            QVERIFY(stored && stored->scope);
            QCOMPARE(stored->expiresAt, session.expiresAt);
        }
        // Only a recoverable failure waits to retry; the rest wait for nothing but the upkeep.
        const bool retries = phase == Phase::offline;
        // The first retry is due after 2,500 ms. In the expired row the clock was set without
        // running the scheduler, so the upkeep is still pending at its old time.
        QCOMPARE(h.manual->nextDue(), std::optional(retries ? h.now() + 2'500 : upkeepDue));
        QCOMPARE(h.updatePrompts, scenario == u"426" ? 1 : 0);
    }

    void updatePromptComesBackOnlyAfterAConnection()
    {
        Harness h;
        const Reply outdated = Reply::json(QJsonObject{{u"error"_s, u"update_required"_s}}, 426);
        // Two refusals are queued, so the third check is the first to get the good default answer.
        h.fake.enqueue(sessionPath, outdated);
        h.fake.enqueue(sessionPath, outdated);
        h.answerSessionChecks();
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        QTRY_COMPARE(account.phase(), Phase::updateRequired);
        account.resume();
        // The phase alone can't tell the second refusal from the first, so the test first makes
        // sure that a second check was sent.
        QVERIFY(h.fake.waitForRequests(sessionPath, 2));
        QTRY_COMPARE(account.phase(), Phase::updateRequired);
        // Two refusals in a row, one prompt.
        QCOMPARE(h.updatePrompts, 1);

        account.resume();
        // Still socket 0: the refused cycles ended at the session check and opened none.
        QVERIFY(h.send(0, h.ready()));
        QTRY_COMPARE(account.phase(), Phase::connected);
        // Queued only now, so it meets the check after the connection. That connection made the
        // prompt available again, which brings the count to 2.
        h.fake.enqueue(sessionPath, outdated);
        account.resume();
        QTRY_COMPARE(account.phase(), Phase::updateRequired);
        QCOMPARE(h.updatePrompts, 2);
    }

    // ---- The first frame ----------------------------------------------------------------------

    void firstFrameFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("closeCode"); // 0: no socket opened

        // In the WebSocket protocol 1001 means going away and 1009 means message too big. The
        // oversized frame is one byte over 4,096.
        QTest::newRow("silent") << u"silent"_s << 1001;
        QTest::newRow("event first") << u"event"_s << 1001;
        QTest::newRow("ready breaking a rule") << u"broken"_s << 1001;
        QTest::newRow("binary") << u"binary"_s << 1001;
        QTest::newRow("4097 bytes") << u"oversized"_s << 1009;
        QTest::newRow("invalid JSON") << u"json"_s << 1001;
        QTest::newRow("ticket for another port") << u"port"_s << 0;
    }

    void firstFrameFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(int, closeCode);
        Harness h;
        h.answerSessionChecks();
        const NativeSession session = h.session();
        h.plant(session);
        // Alerts from an earlier run, at cursor 3, which a failed connection must leave alone both
        // in memory and on disk.
        QVERIFY(h.plantCache(session));
        const auto cache = h.cacheOf(session);
        // Any port but the fake's own will do: 1, or 2 if the fake happens to be on 1. The account
        // must turn the ticket down before it opens a socket.
        if (scenario == u"port")
            h.fake.setTicketField(u"url"_s, u"ws://127.0.0.1:%1/api/realtime"_s.arg(h.fake.port() == 1 ? 2 : 1));

        NativeAccount& account = h.make();
        account.start();
        // As the start's expiry pass left it.
        const QByteArray file = bytesOf(cache->filePath());
        if (closeCode != 0) {
            QVERIFY(h.fake.waitForSockets());
            FakeSocket* socket = h.fake.sockets().first();
            NativeFrame broken = h.ready();
            // One field is changed in a frame that is otherwise good, so the refusal can only be
            // due to the protocol number.
            broken.protocol = 2;
            if (scenario == u"silent") {
                // The watchdog must be running before the clock moves; otherwise its 15 seconds
                // would be counted from the later time.
                QTRY_COMPARE(h.manual->nextDue(), std::optional(h.now() + 15'000));
                h.advance(15'000);
            }
            // Cursor 4 is the one that follows the saved 3, so the event is wrong only in coming
            // before the ready frame.
            if (scenario == u"event")
                sendJson(socket, samples::frameJson(samples::eventFrame(samples::event(4, h.now()))));
            if (scenario == u"broken")
                sendJson(socket, samples::frameJson(broken));
            // The content is a good ready frame; only the frame type is wrong.
            if (scenario == u"binary")
                socket->sendBinary(QJsonDocument(samples::frameJson(h.ready())).toJson());
            if (scenario == u"oversized")
                socket->sendText(QByteArray(4097, 'x'));
            if (scenario == u"json")
                socket->sendText("{\"kind\":");
            QVERIFY(socket->waitForDisconnected());
            QCOMPARE(socket->clientCloseCode(), std::optional<quint16>(closeCode));
        }
        // However the first frame fails, the result is the same: offline, the saved alerts still
        // shown, a retry after 2,500 ms, no records request and an untouched cache file.
        QTRY_COMPARE(account.message(), texts::accountRetrying);
        QCOMPARE(account.phase(), Phase::offline);
        QCOMPARE(account.cached(), std::optional(samples::state(3)));
        QVERIFY(backoffDue(h, 2'500));
        QCOMPARE(h.stream.recordsRequests(), 0);
        QCOMPARE(bytesOf(cache->filePath()), file);
        if (closeCode == 0)
            QVERIFY(h.fake.handshakes().isEmpty());
    }

    // ---- Back-off -------------------------------------------------------------------------------

    void backoffGrowsToItsCap()
    {
        Harness h;
        // The upkeep is normally due after 60,000 ms, which is sooner than the 60,500 ms wait at
        // the cap and would be taken for it.
        h.timing.upkeepMs = 100 * day;
        h.fake.route(sessionPath, [](const FakeService::Request&) { return Reply::withStatus(500); });
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        int checks = 0;
        // 2, 4, 8, 16 and 32 seconds, then 60 instead of 64, each with 500 ms on top. The last
        // value comes twice to show that the wait has stopped growing.
        for (const qint64 wait : {2'500, 4'500, 8'500, 16'500, 32'500, 60'500, 60'500}) {
            // Waiting for the new check first makes sure that the wait measured next belongs to
            // this cycle and not to the one before.
            QVERIFY(h.fake.waitForRequests(sessionPath, ++checks));
            QVERIFY2(backoffDue(h, wait), qPrintable(QString::number(wait)));
            // Stops one millisecond short, where the wait must still be pending, and then lets the
            // last one run out.
            h.advance(wait - 1);
            QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 1));
            h.advance(1);
        }
        QVERIFY(h.fake.waitForRequests(sessionPath, ++checks));
        QCOMPARE(account.message(), texts::accountRetrying);
    }

    void aGoodReadyFrameStartsTheBackoffAgain()
    {
        Harness h;
        h.timing.upkeepMs = 100 * day;
        // Three failures bring the wait to 8,500 ms, so a fourth without a reset would wait
        // 16,500.
        for (int i = 0; i < 3; ++i)
            h.fake.enqueue(sessionPath, Reply::withStatus(500));
        h.answerSessionChecks();
        h.fake.enqueue(recordsPath, Reply::withStatus(500));
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        for (const qint64 wait : {2'500, 4'500, 8'500}) {
            QVERIFY(backoffDue(h, wait));
            h.advance(wait);
        }
        // The ready frame is good; the records request behind it fails.
        QVERIFY(h.send(0, h.ready()));
        QVERIFY(h.fake.waitForRequests(recordsPath));
        // Back to the first step although this cycle failed too: the good ready frame is what
        // resets the back-off, not a finished catch-up.
        QVERIFY(backoffDue(h, 2'500));
        QCOMPARE(account.message(), texts::accountRetrying);
    }

    // ---- Watchdog and renewal -----------------------------------------------------------------

    void silentSocketClosesAtFifteenSeconds()
    {
        Harness h;
        h.answerSessionChecks();
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(h.fake.waitForSockets());
        // Moves no time until the watchdog is set, so the 15,000 ms are counted from here.
        QTRY_COMPARE(h.manual->nextDue(), std::optional(h.now() + 15'000));
        // One millisecond early nothing may have happened yet; the next advance reaches the limit.
        h.advance(14'999);
        QCoreApplication::processEvents();
        QCOMPARE(account.message(), texts::accountConnecting);
        h.advance(1);
        FakeSocket* socket = h.fake.sockets().first();
        QVERIFY(socket->waitForDisconnected());
        QCOMPARE(socket->clientCloseCode(), std::optional<quint16>(1001));
        QTRY_COMPARE(account.message(), texts::accountRetrying);
    }

    void readyFrameEndsTheWatchdog()
    {
        Harness h;
        QVERIFY(h.startConnected());
        // The whole span of the watchdog passes after the ready frame. A timer left running would
        // close the socket here.
        h.advance(15'000);
        QCoreApplication::processEvents();
        QCOMPARE(h.account->phase(), Phase::connected);
        QVERIFY(h.fake.sockets().first()->isConnected());
    }

    void renewal_data()
    {
        QTest::addColumn<qint64>("ahead"); // of the ready frame's expires_at
        QTest::addColumn<qint64>("wait");

        // The connection is renewed 10 s before it expires, but never sooner than 1 ms from now:
        // 10,500 leaves 500, 10,000 leaves 0 and becomes 1, and 2,000 would be 8,000 ms ago and
        // becomes 1 as well.
        QTest::newRow("10.5 s ahead") << qint64(10'500) << qint64(500);
        QTest::newRow("10 s ahead") << qint64(10'000) << qint64(1);
        QTest::newRow("2 s ahead") << qint64(2'000) << qint64(1);
    }

    void renewal()
    {
        QFETCH(qint64, ahead);
        QFETCH(qint64, wait);
        Harness h;
        h.answerSessionChecks();
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        NativeFrame ready = h.ready();
        // Only the expiry is replaced, so the frame is still accepted and the account connects
        // before it renews.
        ready.expires_at = h.now() + ahead;
        FakeSocket* socket = h.send(0, ready);
        QVERIFY(socket);
        QTRY_COMPARE(account.phase(), Phase::connected);
        QTRY_COMPARE(h.manual->nextDue(), std::optional(h.now() + wait));

        h.advance(wait - 1);
        QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 1));
        h.advance(1);
        QVERIFY(socket->waitForDisconnected());
        QCOMPARE(socket->clientCloseCode(), std::optional<quint16>(1001));
        // A renewal is a full cycle with its own check, ticket and socket; the old ticket is not
        // used again.
        QVERIFY(h.fake.waitForRequests(sessionPath, 2));
        QVERIFY(h.fake.waitForRequests(ticketPath, 2));
        QVERIFY(h.fake.waitForSockets(2));
    }

    // ---- Stale connections ----------------------------------------------------------------------

    void secondResumeDropsTheFirstCheck()
    {
        Harness h;
        // The two checks can be told apart by their expiry: the slow first reply says three days,
        // the default one says one day.
        h.fake.enqueue(sessionPath, Reply::json(sessionReply(h.now() + 3 * day)).delayed(100));
        h.answerSessionChecks();
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        // The first check must have reached the fake before resume(), or the second one would be
        // given the slow reply.
        QVERIFY(h.fake.waitForRequests(sessionPath));
        account.resume();
        QVERIFY(h.send(0, h.ready()));
        QTRY_COMPARE(account.phase(), Phase::connected);
        // 150 ms is longer than the 100 ms of the first reply, so it has arrived by now and must
        // have been ignored.
        afterFakeDelay(h.fake, 150);

        // A stale reply that got through would show as a second save, or as an expiry three days
        // ahead.
        QCOMPARE(callsOf(*h.vault, Op::Save), 1);
        QCOMPARE(h.saved()->expiresAt.toMSecsSinceEpoch(), h.now() + day);
        QCOMPARE(h.fake.handshakes().size(), 1);
    }

    void suspendDuringCatchUpDropsEverything()
    {
        Harness h;
        h.answerSessionChecks();
        // The snapshot is taken here, before the event below is added, and is held back so that
        // the account is still catching up when it is suspended.
        h.fake.enqueue(recordsPath, Reply::json(h.stream.snapshot().toJson()).delayed(100));
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        FakeSocket* socket = h.send(0, h.ready());
        QVERIFY(socket);
        const NativeEvent order = samples::event(1, h.now() - 500);
        h.stream.append(order);
        // Arrives while the records are on their way. Had the catch-up gone on, this new order
        // could have raised an alert.
        sendJson(socket, samples::frameJson(samples::eventFrame(order)));
        QVERIFY(h.fake.waitForRequests(recordsPath));

        // Set up after the connection's own changes, so only those of the pause are counted.
        QSignalSpy changes(&account, &AccountLink::changed);
        account.suspend();
        afterFakeDelay(h.fake, 150);
        QCOMPARE(account.phase(), Phase::offline);
        QCOMPARE(account.message(), texts::accountPaused);
        // The late records must not reach memory, the alerts or the disk.
        QVERIFY(!account.cached());
        QVERIFY(h.alerts.isEmpty());
        QCOMPARE(changes.count(), 2); // the pause's phase and message
        QVERIFY(!entryExists(h.cacheOf(h.session())->filePath()));
    }

    void suspendDuringBackoffEndsTheConnection()
    {
        Harness h;
        h.timing.upkeepMs = 100 * day;
        h.fake.enqueue(sessionPath, Reply::withStatus(500));
        h.answerSessionChecks();
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(backoffDue(h, 2'500));
        account.suspend();
        QCoreApplication::processEvents();
        // The back-off has left the schedule and only the upkeep remains. The clock hasn't moved
        // since the start, so it is a full 100 days away.
        QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 100 * day));
        // Far past the 2,500 ms of the cancelled wait, which would have sent a second check.
        h.advance(60'000);
        afterFakeDelay(h.fake, 20);
        QCOMPARE(h.fake.requestCount(sessionPath), 1);
        QCOMPARE(h.fake.requestCount(ticketPath), 0);
        QCOMPARE(account.message(), texts::accountPaused);
    }

    void destroyedMidCycle_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("during the session check") << u"check"_s;
        QTest::newRow("during the catch-up") << u"records"_s;
        QTest::newRow("connected") << u"connected"_s;
        QTest::newRow("in back-off") << u"backoff"_s;
    }

    void destroyedMidCycle()
    {
        QFETCH(QString, when);
        Harness h;
        // The delayed replies come in after the account is gone, so that the test covers an answer
        // with no one left to take it.
        if (when == u"check")
            h.fake.enqueue(sessionPath, Reply::json(sessionReply(h.now() + day)).delayed(50));
        if (when == u"backoff")
            h.fake.enqueue(sessionPath, Reply::withStatus(500));
        if (when == u"records")
            h.fake.enqueue(recordsPath, Reply::json(h.stream.snapshot().toJson()).delayed(50));
        h.answerSessionChecks();
        h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        // Each branch waits until the account has really reached the named point. Destroying it
        // earlier would test another state.
        if (when == u"check")
            QVERIFY(h.fake.waitForRequests(sessionPath));
        if (when == u"records" || when == u"connected")
            QVERIFY(h.send(0, h.ready()));
        if (when == u"records")
            QVERIFY(h.fake.waitForRequests(recordsPath));
        if (when == u"connected")
            QTRY_COMPARE(account.phase(), Phase::connected);
        if (when == u"backoff")
            QVERIFY(backoffDue(h, 2'500));

        // Only the account goes. The fake, the scheduler and the clock live on, so late replies
        // and leftover timers can still fire.
        h.account.reset();
        // Twenty minutes for any timer left behind, then 100 ms of real time, longer than the 50
        // ms of the delayed replies. init() also turns any warning on the way into a failure.
        h.advance(20 * 60'000);
        afterFakeDelay(h.fake, 100);
        QVERIFY(h.alerts.isEmpty());
        // The check made before the end is the only one: nothing started another cycle.
        QCOMPARE(h.fake.requestCount(sessionPath), 1);
    }
};

// A QCoreApplication is enough, as no test opens a window. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AccountConnection)
#include "tst_account_connection.moc"
