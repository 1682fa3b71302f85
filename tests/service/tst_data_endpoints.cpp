/*
 * Exercises the ticket check and the socket, records and replay calls of NativeAPI, the calls
 * against a FakeService that plays back queued replies and keeps what it was sent. A test queues
 * its replies or socket script first, runs the call to its end with awaitTask, then looks at the
 * value or the NativeFailure it threw. Sockets take two steps: the awaited call fetches and checks
 * a ticket, and only start() connects, after which messages are read one at a time with readNext.
 * Where a test must show that no connection was made, it sends another request first, so that an
 * early handshake would have had time to show up.
 */
#include "platform/clock.h"
#include "service/native_api.h"
#include "service/native_failure.h"
#include "service/native_socket.h"
#include "support/await_task.h"
#include "support/fake_service.h"

#include <QRegularExpression>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const NativeScope scope{u"ws_1"_s, u"conn-1"_s};
const QString token = u"session-token"_s;
// Fixed time in milliseconds for the ticket expiry rows and the snapshot, so the results do not
// depend on when the tests run.
constexpr qint64 now = 1'700'000'000'000;

// Builds a snapshot that passes validation. The cursor stands in it twice, at the top and inside
// records, and both must agree: recordsAreValidated breaks just that to get a refusal.
QJsonObject snapshotJson()
{
    const QJsonObject records{{u"currency"_s, u"EUR"_s},   {u"currency_exponent"_s, 2},
                              {u"timezone"_s, u"Europe/Berlin"_s}, {u"local_date"_s, u"2024-03-05"_s},
                              {u"today_minor"_s, 12'345},  {u"order_count"_s, 3},
                              {u"version"_s, 12},          {u"cursor"_s, 10},
                              {u"dirty"_s, 0},             {u"count_exact"_s, 1},
                              {u"seed_status"_s, u"complete"_s}};
    return {{u"records"_s, records}, {u"generation"_s, 3}, {u"privacy_epoch"_s, 1},
            {u"cursor"_s, 10},       {u"as_of"_s, now},    {u"latest"_s, QJsonArray()}};
}

// Gives 43 equal letters, the one length the ticket check accepts. The seed picks the letter and
// wraps after 26: 0 gives A, 25 gives Z and 26 gives A again.
QString ticketOf(int seed)
{
    return QString(43, QChar(u'A' + seed % 26));
}

// The token is taken by value so that it lives in the coroutine frame while the read is suspended.
// The socket is only pointed to, so it must outlive the task.
QCoro::Task<std::optional<SocketMessage>> nextMessage(NativeSocket* socket, CancelToken cancel)
{
    auto next = socket->next(cancel);
    std::optional<SocketMessage> message = co_await next;
    co_return message;
}

// One request answered by the fake: whatever the client had sent before has reached it by then.
void roundTrip(const FakeService& fake)
{
    (void)awaitTask(fake.api().requestJson(u"/round-trip"_s, std::nullopt, std::nullopt));
}

// An empty result can mean three things: the read did not finish in the time awaitTask allows, it
// threw, or it finished without a message.
std::optional<SocketMessage> readNext(NativeSocket& socket)
{
    const auto outcome = awaitTask(nextMessage(&socket, {}));
    if (!outcome.done || outcome.error)
        return std::nullopt;
    return *outcome.value;
}

} // namespace

// The class has no members: tests that need the service build their own FakeService, so queued
// replies and recorded requests cannot leak from one test into the next.
class DataEndpoints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- Ticket check -------------------------------------------------------------------------

    void ticketCheck_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("protocol");
        // Milliseconds relative to now, added in ticketCheck: 20,000 becomes an expiry of
        // 1,700,000,020,000.
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<bool>("accepted");

        const QString http = u"http://127.0.0.1:8080"_s, https = u"https://api.example.com"_s;
        const QString ws = u"ws://127.0.0.1:8080/api/realtime"_s, wss = u"wss://api.example.com/api/realtime"_s;
        const QString v1 = u"trelbo.v1"_s, t = ticketOf(0);
        QTest::newRow("http origin, ws") << http << ws << v1 << qint64(20'000) << t << true;
        QTest::newRow("https origin, wss") << https << wss << v1 << qint64(20'000) << t << true;
        // Eight characters from the ends of the alphabet's ranges plus 35 fillers make the
        // required 43.
        QTest::newRow("base64url alphabet") << https << wss << v1 << qint64(20'000) << u"az09_-AZ"_s + QString(35, u'x') << true;
        QTest::newRow("other port") << http << u"ws://127.0.0.1:8081/api/realtime"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("other host") << https << u"wss://evil.example.com/api/realtime"_s << v1 << qint64(20'000) << t << false;
        // 443 is the default port of wss, so this names the same endpoint, yet it is refused: the
        // address has to be written as the origin writes it.
        QTest::newRow("explicit default port") << https << u"wss://api.example.com:443/api/realtime"_s << v1 << qint64(20'000) << t << false;
        // The schemes go in pairs, http with ws and https with wss. This row and the next cross
        // them both ways, and even the step up to wss is refused.
        QTest::newRow("https origin, ws") << https << u"ws://api.example.com/api/realtime"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("http origin, wss") << http << u"wss://127.0.0.1:8080/api/realtime"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("no scheme") << https << u"//api.example.com/api/realtime"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("trailing slash") << https << wss + u'/' << v1 << qint64(20'000) << t << false;
        QTest::newRow("query") << https << wss + u"?a=1"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("fragment") << https << wss + u"#f"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("user") << https << u"wss://me@api.example.com/api/realtime"_s << v1 << qint64(20'000) << t << false;
        // The user name is empty here, so a check that only looks for a non-empty one would miss
        // the @ sign.
        QTest::newRow("empty user") << https << u"wss://@api.example.com/api/realtime"_s << v1 << qint64(20'000) << t << false;
        QTest::newRow("empty user and password") << https << u"wss://:@api.example.com/api/realtime"_s << v1
                                                 << qint64(20'000) << t << false;
        QTest::newRow("empty url") << https << QString() << v1 << qint64(20'000) << t << false;
        QTest::newRow("other protocol") << https << wss << u"trelbo.v2"_s << qint64(20'000) << t << false;
        // The expiry must lie strictly after now: 0 ms ahead is already too late.
        QTest::newRow("expires now") << https << wss << v1 << qint64(0) << t << false;
        QTest::newRow("expired") << https << wss << v1 << qint64(-1) << t << false;
        // The upper bound is inclusive: 30,000 ms ahead passes and one millisecond more does not.
        QTest::newRow("30,000 ms ahead") << https << wss << v1 << qint64(30'000) << t << true;
        QTest::newRow("30,001 ms ahead") << https << wss << v1 << qint64(30'001) << t << false;
        QTest::newRow("42 characters") << https << wss << v1 << qint64(20'000) << t.left(42) << false;
        QTest::newRow("44 characters") << https << wss << v1 << qint64(20'000) << t + u'A' << false;
        // One wrong character plus 42 good ones keeps the length at 43, so in this row and the
        // three after it only the character can cause the refusal.
        QTest::newRow("plus") << https << wss << v1 << qint64(20'000) << u'+' + t.left(42) << false;
        QTest::newRow("slash") << https << wss << v1 << qint64(20'000) << u'/' + t.left(42) << false;
        QTest::newRow("equals") << https << wss << v1 << qint64(20'000) << t.left(42) + u'=' << false;
        QTest::newRow("trailing line feed") << https << wss << v1 << qint64(20'000) << t.left(42) + u'\n' << false;
        // Here 43 good characters come before the line feed. In QRegularExpression a $ also
        // matches just before a final line feed, so a pattern that ends in $ would let this ticket
        // through.
        QTest::newRow("ticket and line feed") << https << wss << v1 << qint64(20'000) << t + u'\n' << false;
    }

    void ticketCheck()
    {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(QString, protocol);
        QFETCH(qint64, expiresIn);
        QFETCH(QString, ticket);
        QFETCH(bool, accepted);
        // The clock is not handed to check(), it takes effect by existing, so it has to stay alive
        // across the call.
        const ManualClock clock(now);
        const NativeAPI::Ticket value{ticket, url, protocol, now + expiresIn};
        // check() reports a refusal only by throwing. Both ways out are compared with the expected
        // result, so a ticket wrongly passed fails the test just as one wrongly refused does.
        try {
            value.check(NativeOrigin(origin, true));
            QVERIFY2(accepted, "a broken ticket passed");
        } catch (const NativeFailure& failure) {
            QVERIFY2(!accepted, "a good ticket was refused");
            QCOMPARE(failure.kind(), NativeFailure::invalidResponse);
        }
    }

    // ---- The socket -----------------------------------------------------------------------------

    void socketOffersTheTicketAndOpensOnlyOnStart()
    {
        FakeService fake;
        const auto outcome = awaitTask(fake.api().socket(scope, token));
        QVERIFY(outcome.value);
        // A reference into outcome, which owns the socket and must therefore stay in scope until
        // the test ends.
        NativeSocket& socket = **outcome.value;
        // value(0) gives a default Request when none arrived, so a missing request shows up as a
        // failed comparison and not as an access out of range.
        const FakeService::Request ticketRequest = fake.requests(u"/api/native/socket-ticket"_s).value(0);
        QCOMPARE(ticketRequest.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(ticketRequest.json, QJsonValue(scope.body()));

        // Nothing can be waited for when nothing should happen. The round trip gives a handshake
        // begun too early the time to arrive before the list is checked.
        roundTrip(fake);
        QVERIFY(fake.handshakes().isEmpty());

        socket.start();
        QVERIFY(fake.waitForSockets());
        QCOMPARE(fake.handshakes().size(), 1);
        // The ticket travels as the second entry of the offer, behind the protocol name, and not
        // in the address, where the ticket check refuses a query.
        QCOMPARE(fake.handshakes().first().offer, "trelbo.v1, ticket." + fake.issuedTickets().first().toUtf8());

        socket.close();
        // The close code can be read only once the closing has reached the fake, hence the wait.
        // 1001 is the WebSocket code for going away.
        QVERIFY(fake.sockets().first()->waitForDisconnected());
        QCOMPARE(fake.sockets().first()->clientCloseCode(), std::optional<quint16>(1001));
    }

    // A socket closed while its connection is still being made (the account stops as it
    // connects) ends its stream quietly, writing nothing into a connection that is not there yet,
    // and the attempt is dropped.
    void closeWhileConnecting()
    {
        // Turns any Qt warning into a test failure, which is how a write to an unopened connection
        // would show. It has to be set before the socket exists.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        FakeService fake;
        auto socket = std::move(*awaitTask(fake.api().socket(scope, token)).value);
        // Control does not return to the event loop between start() and close(), so the connection
        // cannot be completed in between.
        socket->start();
        socket->close();

        // The reader must get an end message here, or a loop reading from the socket would wait
        // for ever.
        const auto end = readNext(*socket);
        QVERIFY(end && end->ends());
        roundTrip(fake);
        QVERIFY(fake.handshakes().isEmpty());
    }

    void queueKeepsTheOrderAndTheEnd()
    {
        FakeService fake;
        using Step = FakeService::SocketStep;
        // The close follows right after the messages and may arrive while they are still unread,
        // so it has to queue behind them and not overtake or drop them.
        fake.enqueueSocketScript({Step::text("first"), Step::binary("\x01\x02"), Step::text("third"),
                                  Step::closeWith(4000, u"bye"_s)});
        // The outcome is a temporary that dies with this statement, so the socket is moved out of
        // it.
        auto socket = std::move(*awaitTask(fake.api().socket(scope, token)).value);
        socket->start();

        const auto first = readNext(*socket);
        QVERIFY(first);
        QCOMPARE(first->kind, SocketMessage::Kind::Text);
        QCOMPARE(first->text, u"first"_s);
        const auto second = readNext(*socket);
        QCOMPARE(second->kind, SocketMessage::Kind::Binary);
        QCOMPARE(second->binary, QByteArray("\x01\x02"));
        QCOMPARE(readNext(*socket)->text, u"third"_s);
        const auto end = readNext(*socket);
        QCOMPARE(end->kind, SocketMessage::Kind::Closed);
        QCOMPARE(end->code, 4000);
        QCOMPARE(end->text, u"bye"_s);
        // The end stays: every later read gives it again at once.
        for (int i = 0; i < 2; ++i) {
            // Declared before runner, which writes into it through the pointer, so that it is
            // destroyed after runner.
            TaskOutcome<std::optional<SocketMessage>> again;
            auto runner = captureOutcome(nextMessage(socket.get(), {}), &again);
            // No event loop has run since captureOutcome, so the read must have finished without
            // suspending.
            QVERIFY(again.done);
            QCOMPARE((*again.value)->kind, SocketMessage::Kind::Closed);
        }
    }

    void messageSizeLimit()
    {
        FakeService fake;
        using Step = FakeService::SocketStep;
        // 4096 is the largest size let through and 4097 the first refused. The third message shows
        // that nothing is delivered after the refusal.
        fake.enqueueSocketScript({Step::textOfSize(4096), Step::textOfSize(4097), Step::text("never")});
        auto socket = std::move(*awaitTask(fake.api().socket(scope, token)).value);
        socket->start();
        const auto fits = readNext(*socket);
        QCOMPARE(fits->kind, SocketMessage::Kind::Text);
        QCOMPARE(fits->text.size(), 4096);
        const auto end = readNext(*socket);
        QCOMPARE(end->kind, SocketMessage::Kind::Closed);
        // The reader sees the limit as an ordinary end with code 1009, the WebSocket code for a
        // message too big, and not as an exception.
        QCOMPARE(end->code, 1009);
    }

    void cancelledReadReturnsOnALaterTurn()
    {
        FakeService fake;
        auto socket = std::move(*awaitTask(fake.api().socket(scope, token)).value);
        socket->start();
        // With the connection open and no script queued, the read below is left waiting for a
        // message when it is cancelled.
        QVERIFY(fake.waitForSockets());
        const CancelToken cancel;
        TaskOutcome<std::optional<SocketMessage>> read;
        auto runner = captureOutcome(nextMessage(socket.get(), cancel), &read);
        // The coroutine holds its own copy of the token, so cancelling this one must reach the
        // copy.
        cancel.cancel();
        // Resuming inside cancel() would run the reader's code in the middle of its caller's, so
        // the reader has to wait for the event loop.
        QVERIFY2(!read.done, "the reader must not run inside cancel()");
        QTRY_VERIFY(read.done);
        // A cancelled read finishes normally with no message: neither an exception nor a Closed
        // message that would look like the end of the stream.
        QVERIFY(!*read.value);
    }

    void refusedTicketOpensNothing()
    {
        FakeService fake;
        // Spoils one field of an otherwise good ticket. socket() runs the check itself, so it
        // throws before there is a socket to start.
        fake.setTicketField(u"protocol"_s, u"trelbo.v2"_s);
        const auto outcome = awaitTask(fake.api().socket(scope, token));
        QCOMPARE(outcome.thrown<NativeFailure>()->kind(), NativeFailure::invalidResponse);
        roundTrip(fake);
        QVERIFY(fake.handshakes().isEmpty());
    }

    // ---- Records and replay -------------------------------------------------------------------------

    void recordsAreValidated()
    {
        FakeService fake;
        // Replies for one path are used in the order queued: the good snapshot answers the first
        // call, the broken one the second.
        fake.enqueue(u"/api/native/records"_s, FakeService::Reply::json(snapshotJson()));
        QJsonObject broken = snapshotJson();
        broken.insert(u"cursor"_s, 11); // no longer the records' cursor
        fake.enqueue(u"/api/native/records"_s, FakeService::Reply::json(broken));
        const NativeAPI api = fake.api();

        const auto good = awaitTask(api.records(scope, token));
        QVERIFY(good.value);
        QCOMPARE(*good.value, NativeSnapshot::fromJson(snapshotJson()));
        const FakeService::Request request = fake.requests(u"/api/native/records"_s).first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.json, QJsonValue(QJsonObject{{u"workspace_id"_s, u"ws_1"_s}, {u"connection_id"_s, u"conn-1"_s}}));

        QCOMPARE(awaitTask(api.records(scope, token)).thrown<NativeFailure>()->kind(), NativeFailure::invalidResponse);
    }

    void replayPagesComeBackUnchecked()
    {
        FakeService fake;
        // Inconsistent on purpose: next_cursor below after, an event list without has_more.
        const QJsonObject page{{u"reset"_s, false}, {u"next_cursor"_s, 1}, {u"events"_s, QJsonArray()}};
        fake.enqueue(u"/api/native/events"_s, FakeService::Reply::json(page));
        // 2^53 + 1 is the first positive integer a double cannot hold: passed through one,
        // 9007199254740993 would become 9007199254740992.
        constexpr qint64 beyondDouble = (qint64(1) << 53) + 1;
        const auto outcome = awaitTask(fake.api().replay(scope, token, beyondDouble, beyondDouble + 2, 3, 0));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->next_cursor, std::optional<qint64>(1));
        // The page left has_more out, and it must come back empty and not as false, so that the
        // caller can see the gap.
        QVERIFY(!outcome.value->has_more);

        // The raw bytes are kept beside the parsed object because only they show how the numbers
        // were written.
        const QByteArray body = fake.requests(u"/api/native/events"_s).first().body;
        const QJsonObject sent = fake.requests(u"/api/native/events"_s).first().json->toObject();
        QStringList keys = sent.keys();
        keys.sort();
        // Comparing the full key list makes an additional field fail as surely as a missing one.
        QCOMPARE(keys, QStringList({u"after"_s, u"connection_id"_s, u"generation"_s, u"privacy_epoch"_s,
                                    u"through"_s, u"workspace_id"_s}));
        // Integers stay exact past 2^53, written without exponent or fraction.
        QVERIFY(body.contains("\"after\":9007199254740993"));
        QVERIFY(body.contains("\"through\":9007199254740995"));
        QVERIFY(body.contains("\"generation\":3"));
        // A zero is sent like any other value and must not be left out as if it were unset.
        QVERIFY(body.contains("\"privacy_epoch\":0"));
    }

    void serviceFailuresPassThrough()
    {
        FakeService fake;
        fake.enqueue(u"/api/native/records"_s, FakeService::Reply::withStatus(401));
        // The 403 answers the ticket request, so it must surface from socket() before any
        // connection is tried.
        fake.enqueue(u"/api/native/socket-ticket"_s, FakeService::Reply::withStatus(403));
        const NativeAPI api = fake.api();
        QCOMPARE(awaitTask(api.records(scope, token)).thrown<NativeFailure>()->kind(), NativeFailure::unauthorized);
        QCOMPARE(awaitTask(api.socket(scope, token)).thrown<NativeFailure>()->kind(), NativeFailure::denied);
    }
};

QTEST_GUILESS_MAIN(DataEndpoints)
#include "tst_data_endpoints.moc"
