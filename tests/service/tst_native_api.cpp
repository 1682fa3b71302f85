/*
 * Sends calls of the HTTP client to a fake service on this machine and checks what comes out of
 * each. A call ends in a decoded value, in a `NativeFailure` when the answer or a header is not
 * acceptable, or in a `TransportError` when no whole answer came. `awaitTask` runs a call to its
 * end and hands back a `TaskOutcome` with `done`, `value` and `error`, which the tests inspect
 * instead of catching exceptions. Replies are queued for a path before the call, and the fake's
 * record of requests shows what was really sent. The last tests cover cancellation and the
 * lifetime of the transport.
 */
#include "service/native_api.h"
#include "service/native_failure.h"
#include "support/await_task.h"
#include "support/fake_service.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

#if defined(__SANITIZE_ADDRESS__)
// Freed memory is overwritten at once: a use after free inside Qt's own (uninstrumented) code
// then reads garbage and crashes every time instead of only when the memory was reused.
extern "C" const char* __asan_default_options()
{
    // Up to 4194304 bytes (4 MiB) of a freed block are overwritten with the byte 190 (0xBE), so a
    // stale pointer read from it is not a usable address.
    return "max_free_fill_size=4194304:free_fill_byte=190";
}
#endif

// Lets `Limits` travel as a column of the test tables, which hold their values in `QVariant`. The
// macro has to stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(trelbo::NativeTransport::Limits)

namespace {

const QString path = u"/api/test"_s;

// A JSON text of exactly `size` bytes: `json` followed by spaces.
QByteArray padded(const QByteArray& json, qsizetype size)
{
    // White space after a JSON text is allowed, so only the length changes: `{"a":1}` has 7 bytes
    // and gets 1,999,993 spaces to reach 2,000,000. `size` must not be below the length of `json`.
    return json + QByteArray(size - json.size(), ' ');
}

// Takes `api` by value, so that the coroutine's own frame keeps it alive until the call has ended,
// even when the caller passed a temporary.
QCoro::Task<std::optional<QJsonObject>> callOptional(NativeAPI api)
{
    QCoro::Task<std::optional<QJsonObject>> call =
        api.request(path, std::nullopt, std::nullopt, decodeOptional<QJsonObject>);
    std::optional<QJsonObject> value = co_await call;
    co_return value;
}

// "value", "absent", or the failure's kind; anything else is spelt out.
QString describe(const TaskOutcome<std::optional<QJsonObject>>& outcome)
{
    if (!outcome.done)
        return u"still running"_s;
    // The order of the checks matters: `value` may be read only once the call is done and has no
    // error.
    if (!outcome.error)
        return outcome.value->has_value() ? u"value"_s : u"absent"_s;
    if (const auto failure = outcome.thrown<NativeFailure>())
        return u"failure %1"_s.arg(int(failure->kind()));
    if (const auto transport = outcome.thrown<TransportError>())
        return u"transport error: "_s + transport->text();
    return u"other exception"_s;
}

// Gives the same text as `describe` does for a `NativeFailure`, so that a table row can name its
// expected result as a string.
QString failure(NativeFailure::Kind kind)
{
    return u"failure %1"_s.arg(int(kind));
}

// Makes one call on `api`, then drops `api` (with it the last holder of the transport but the
// call's own) and the call itself, all as soon as the call ends.
QCoro::Task<> callThenDrop(std::optional<NativeAPI>* api, CancelToken cancel, bool* ended)
{
    {
        // `call` lives in the inner block only, so it is destroyed before `ended` is set, and
        // after `api` was reset. How the call ended does not matter here, so every exception is
        // swallowed.
        QCoro::Task<QJsonValue> call = (*api)->requestJson(path, std::nullopt, std::nullopt, cancel);
        try {
            co_await call;
        } catch (...) {
        }
        api->reset();
    }
    *ended = true;
}

} // namespace

// Each test function builds its own fake service, so replies left in a queue and recorded requests
// do not carry over from one test or table row to the next.
class NativeApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every warning fails: Qt warns when a request is aborted or given an error twice.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }

    // `optional` picks the decoder: true lets a JSON null through as "absent", false demands an
    // object. `expected` is the text that `describe` gives for the outcome.
    void replies_data()
    {
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<QString>("expected");

        using Reply = FakeService::Reply;
        const QString invalid = failure(NativeFailure::invalidResponse);
        const QByteArray update = R"({"error":"update_required"})";

        QTest::newRow("200 decodes") << Reply::json(QJsonObject{{u"a"_s, 1}}) << false << u"value"_s;
        // An empty body is not a JSON text, so even a 200 fails without one.
        QTest::newRow("200 empty body") << Reply::withStatus(200) << false << invalid;
        QTest::newRow("200 wrong type") << Reply::json(QJsonArray{1}) << false << invalid;
        // The same null reply appears twice: it is a valid "absent" for the optional decoder and a
        // failure for the one that needs an object.
        QTest::newRow("200 null, optional") << Reply::json(QJsonValue::Null) << true << u"absent"_s;
        QTest::newRow("200 null, required") << Reply::json(QJsonValue::Null) << false << invalid;
        // An empty reply does not count as "absent", not even for the optional decoder: that takes
        // a JSON null.
        QTest::newRow("204 empty") << Reply::withStatus(204) << true << invalid;
        QTest::newRow("400") << Reply::withStatus(400) << false << failure(NativeFailure::invalidGrant);
        QTest::newRow("401") << Reply::withStatus(401) << false << failure(NativeFailure::unauthorized);
        QTest::newRow("403") << Reply::withStatus(403) << false << failure(NativeFailure::denied);
        QTest::newRow("429") << Reply::withStatus(429) << false << failure(NativeFailure::rateLimited);
        // A 426 means "update required" only with this exact error text in a well-formed body. The
        // rows after it change one thing each and fall back to an invalid response.
        QTest::newRow("426 update_required") << Reply::withStatus(426, update) << false << failure(NativeFailure::updateRequired);
        QTest::newRow("426 other text") << Reply::withStatus(426, R"({"error":"too_old"})") << false << invalid;
        QTest::newRow("426 empty") << Reply::withStatus(426) << false << invalid;
        QTest::newRow("426 non-text error") << Reply::withStatus(426, R"({"error":1})") << false << invalid;
        // `error` is right here, yet the extra number `n` spoils the body: one value that is not
        // text is enough.
        QTest::newRow("426 another non-text value") << Reply::withStatus(426, R"({"error":"update_required","n":1})") << false << invalid;
        QTest::newRow("404") << Reply::withStatus(404) << false << invalid;
        QTest::newRow("500") << Reply::withStatus(500, R"({"a":1})") << false << invalid;
        // The body is also over the cap, which must not change the failure that the status alone
        // leads to.
        QTest::newRow("500 with a large body") << Reply::withStatus(500, QByteArray(5'000'000, 'x')) << false << invalid;

        const QByteArray object = R"({"a":1})";
        // The cap is inclusive: 2,000,000 bytes still decode and 2,000,001 do not, although the
        // added byte is only a space.
        QTest::newRow("200 of exactly the cap") << Reply::withStatus(200, padded(object, 2'000'000)) << false << u"value"_s;
        QTest::newRow("200 one byte over") << Reply::withStatus(200, padded(object, 2'000'001)) << false << invalid;
        // The body of a 426 is read to find the error text, so the same cap holds there.
        QTest::newRow("426 of exactly the cap") << Reply::withStatus(426, padded(update, 2'000'000)) << false << failure(NativeFailure::updateRequired);
        QTest::newRow("426 one byte over") << Reply::withStatus(426, padded(update, 2'000'001)) << false << invalid;
        // No Content-Length: the body ends with the connection, and the cap counts what arrives.
        QTest::newRow("200 streamed, one byte over")
            << Reply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + padded(object, 2'000'001)) << false << invalid;
        // Counterpart of the row above: without an announced length, a body of exactly the cap
        // must not be refused early.
        QTest::newRow("200 streamed, exactly the cap")
            << Reply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + padded(object, 2'000'000)) << false << u"value"_s;
    }

    void replies()
    {
        QFETCH(FakeService::Reply, reply);
        QFETCH(bool, optional);
        QFETCH(QString, expected);
        FakeService fake;
        fake.enqueue(path, reply);
        const NativeAPI api = fake.api();
        if (optional) {
            QCOMPARE(describe(awaitTask(callOptional(api))), expected);
        } else {
            // The required decoder gives a task of another type than the optional one. Its outcome
            // is copied into the optional form, so that `describe` serves both branches.
            const auto outcome = awaitTask(api.request(path, std::nullopt, std::nullopt, decodeAs<QJsonObject>));
            TaskOutcome<std::optional<QJsonObject>> asOptional;
            asOptional.done = outcome.done;
            asOptional.error = outcome.error;
            // After a failure there is no value, and reading an empty optional would be undefined.
            if (outcome.value)
                asOptional.value.emplace(*outcome.value);
            QCOMPARE(describe(asOptional), expected);
        }
    }

    void redirectIsNotFollowed()
    {
        FakeService fake;
        fake.enqueue(path, FakeService::Reply::withStatus(302).withHeader("Location", (fake.origin() + u"/elsewhere"_s).toUtf8()));
        // A reply waits at the target, so a followed redirect would succeed and be counted. The
        // zero below therefore shows that the client stopped at the 302.
        fake.enqueue(u"/elsewhere"_s, FakeService::Reply::json(QJsonObject{}));
        const auto outcome = awaitTask(fake.api().requestJson(path, std::nullopt, std::nullopt));
        QCOMPARE(outcome.thrown<NativeFailure>()->kind(), NativeFailure::invalidResponse);
        QCOMPARE(fake.requestCount(u"/elsewhere"_s), 0);
    }

    void headers()
    {
        FakeService fake;
        // A route answers however many requests come, here both calls.
        fake.route(path, [](const FakeService::Request&) { return FakeService::Reply::json(QJsonObject{}); });
        const NativeAPI api = fake.api();

        // No body makes the call a GET, and a body makes it a POST with a JSON content type. The
        // token is optional too and adds the `Authorization` header only when given.
        QVERIFY(awaitTask(api.requestJson(path, std::nullopt, std::nullopt)).value);
        QVERIFY(awaitTask(api.requestJson(path, QJsonObject{{u"n"_s, 1}}, u"tok-1"_s)).value);
        const QList<FakeService::Request> requests = fake.requests(path);
        QCOMPARE(requests.size(), 2);

        const FakeService::Request& get = requests[0];
        QCOMPARE(get.method, "GET");
        QVERIFY(get.body.isEmpty());
        QVERIFY(!get.hasHeader("Content-Type"));
        QVERIFY(!get.hasHeader("Authorization"));
        QCOMPARE(get.header("X-Trelbo-Version"), NativeAPI::version().toUtf8());

        const FakeService::Request& post = requests[1];
        QCOMPARE(post.method, "POST");
        QCOMPARE(post.header("Content-Type"), "application/json");
        QCOMPARE(post.header("Authorization"), "Bearer tok-1");
        QCOMPARE(post.body, R"({"n":1})");
        QVERIFY(post.hasHeader("X-Trelbo-Version"));
    }

    void versionWithoutAShortVersionIsZero()
    {
        FakeService fake;
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{}));
        // The bundle information has a build number, 7, but no short version. The header must then
        // say "0" and must not fall back to the build number.
        const NativeAPI api = fake.api({}, BundleInfo(QJsonObject{{u"CFBundleVersion"_s, u"7"_s}}));
        QVERIFY(awaitTask(api.requestJson(path, std::nullopt, std::nullopt)).value);
        QCOMPARE(fake.requests(path).first().header("X-Trelbo-Version"), "0");
    }

    void cookiesAreNeverSentBack()
    {
        FakeService fake;
        // With `Path=/` the cookie also covers `path`, so a client that kept cookies would send it
        // with the second call.
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{}).withHeader("Set-Cookie", "session=abc; Path=/"));
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{}));
        const NativeAPI api = fake.api();
        QVERIFY(awaitTask(api.requestJson(path, std::nullopt, std::nullopt)).value);
        QVERIFY(awaitTask(api.requestJson(path, std::nullopt, std::nullopt)).value);
        QCOMPARE(fake.requestCount(path), 2);
        QVERIFY(!fake.requests(path).last().hasHeader("Cookie"));
    }

    void controlCharactersInHeadersAreRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("CR LF") << u"abc\r\nX-Injected: 1"_s;
        // The `_s` literal carries its own length, so the token really holds 7 characters with the
        // NUL in the middle and does not end at it.
        QTest::newRow("NUL") << u"abc\0def"_s;
        QTest::newRow("DEL") << u"abc\x7f"_s;
    }

    void controlCharactersInHeadersAreRefused()
    {
        QFETCH(QString, token);
        FakeService fake;
        // Only one reply is queued, for the later call: the refused one must not use it up.
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{}));
        const auto outcome = awaitTask(fake.api().requestJson(path, QJsonObject{}, token));
        QVERIFY(outcome.done);
        QCOMPARE(outcome.thrown<NativeFailure>()->kind(), NativeFailure::invalidResponse);
        // A later call reaches the fake alone.
        QVERIFY(awaitTask(fake.api().requestJson(path, std::nullopt, std::nullopt)).value);
        // One request in all, the later one: the call with the bad token failed before anything
        // was sent.
        QCOMPARE(fake.requests().size(), 1);
    }

    void transportErrors_data()
    {
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::addColumn<NativeTransport::Limits>("limits");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<bool>("timedOut");
        // The first limit is the longest silence, the second the time for the whole call. The two
        // timeout rows set one of them to 200 and the other to 60'000, so that only the intended
        // one can end the call.
        const NativeTransport::Limits normal;
        QTest::newRow("silent service, idle limit")
            << FakeService::Reply::silent() << NativeTransport::Limits{200, 60'000} << false << true;
        // The reply is due after 5'000: well within the idle limit, but far behind the deadline of
        // 200.
        QTest::newRow("slow reply, deadline")
            << FakeService::Reply::json(QJsonObject{}).delayed(5'000) << NativeTransport::Limits{60'000, 200} << false << true;
        // A status came, but not the whole body: the connection failed, not the service.
        QTest::newRow("body cut short")
            << FakeService::Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"a\"") << normal << false << false;
        // The reply is a mere filler for the column, since this row's call never goes to the fake.
        QTest::newRow("closed port") << FakeService::Reply() << normal << true << false;
    }

    void transportErrors()
    {
        QFETCH(FakeService::Reply, reply);
        QFETCH(NativeTransport::Limits, limits);
        QFETCH(bool, closedPort);
        QFETCH(bool, timedOut);
        FakeService fake;
        fake.enqueue(path, reply);
        QString origin = fake.origin();
        if (closedPort) {
            // The system picks a free port for this server, whose destructor closes it at the end
            // of the block. The address is then well formed but has no listener, and connecting to
            // it is refused.
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost));
            origin = u"http://127.0.0.1:%1"_s.arg(server.serverPort());
        }
        const NativeAPI api(NativeOrigin(origin, true), FakeService::transport(limits));
        const auto outcome = awaitTask(api.requestJson(path, std::nullopt, std::nullopt));
        const std::optional<TransportError> error = outcome.thrown<TransportError>();
        // Must come before the lines that read `error`: it is empty when the call succeeded or
        // threw something else.
        QVERIFY(error);
        QCOMPARE(error->timedOut(), timedOut);
        QVERIFY(!error->cancelled());
        if (closedPort)
            QCOMPARE(error->error(), QNetworkReply::ConnectionRefusedError);
    }

    void cancelEndsTheCallAtOnce()
    {
        using Outcome = FakeService::Request::Outcome;
        FakeService fake;
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{}));
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{}).delayed(60'000));
        // A plain call first, which shows that the fake records `answered` for a finished one. The
        // `aborted` at the end is then a real difference and not the fake's default.
        QVERIFY(awaitTask(fake.api().requestJson(path, std::nullopt, std::nullopt)).done);
        QCOMPARE(fake.requests(path).first().outcome, Outcome::answered);

        const CancelToken cancel;
        // Declared before `runner`, which writes to it through the pointer, so that it also
        // outlives it.
        TaskOutcome<QJsonValue> outcome;
        auto runner = captureOutcome(fake.api().requestJson(path, std::nullopt, std::nullopt, cancel), &outcome);
        // The cancellation has to hit a call in flight, so the test waits until the fake has the
        // second request.
        QVERIFY(fake.waitForRequests(path, 2));
        cancel.cancel();
        // `cancel()` does not end the call from within: the outcome arrives later, through the
        // event loop.
        QVERIFY(!outcome.done);
        QTRY_VERIFY(outcome.done);
        const std::optional<TransportError> error = outcome.thrown<TransportError>();
        QVERIFY(error);
        QVERIFY(error->cancelled());
        QVERIFY(!error->timedOut());
        // The fake saw the client go before its slow reply was written.
        QTRY_COMPARE(fake.requests(path).last().outcome, Outcome::aborted);
    }

    // Whoever awaits a call may let the transport go the moment the call ends: the network manager
    // and its replies go with it. The reply that ended the call must not be inside its own signal
    // then (under AddressSanitizer a use after free ends the test).
    void transportMayGoWhenTheCallEnds_data()
    {
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::addColumn<NativeTransport::Limits>("limits");
        QTest::addColumn<bool>("cancelled");

        const NativeTransport::Limits normal;
        QTest::newRow("answered") << FakeService::Reply::json(QJsonObject{}) << normal << false;
        QTest::newRow("cancelled") << FakeService::Reply::silent() << normal << true;
        // The service stays silent, so the deadline of 50 ends the call, while the idle limit of
        // 60'000 is far off.
        QTest::newRow("past the deadline")
            << FakeService::Reply::silent() << NativeTransport::Limits{60'000, 50} << false;
    }

    void transportMayGoWhenTheCallEnds()
    {
        QFETCH(FakeService::Reply, reply);
        QFETCH(NativeTransport::Limits, limits);
        QFETCH(bool, cancelled);
        FakeService fake;
        fake.enqueue(path, reply);
        // An optional, so that `callThenDrop` can destroy the API object from inside the coroutine
        // while the test still holds the variable.
        std::optional<NativeAPI> api(std::in_place, NativeOrigin(fake.origin(), true), FakeService::transport(limits));
        // A weak pointer watches the transport without keeping it alive; a shared one would defeat
        // the test.
        const std::weak_ptr<NativeTransport> transport = api->transport();
        const CancelToken cancel;
        bool ended = false;
        auto running = callThenDrop(&api, cancel, &ended);
        if (cancelled)
            cancel.cancel();
        QTRY_VERIFY(ended);
        // Nobody holds the transport any more, neither the API object nor the finished call.
        QVERIFY(transport.expired());
        // Whatever the manager left for later runs now, without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A reply that came whole is the call's answer, even when a cancellation follows before the
    // caller has read it.
    void cancelAfterTheReplyCameKeepsIt()
    {
        FakeService fake;
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{{u"token"_s, u"t"_s}}));
        const NativeAPI api = fake.api();
        const CancelToken cancel;
        // The manager's `finished` signal falls between the arrival of the reply and the caller's
        // reading of it. The lambda has its own copy of the token, which shares its state with the
        // one given to the call.
        QObject::connect(&api.transport()->manager(), &QNetworkAccessManager::finished, &fake,
                         [cancel] { cancel.cancel(); });
        const auto outcome = awaitTask(api.requestJson(path, std::nullopt, std::nullopt, cancel));
        // Makes sure that the cancellation really happened; without it the success below would
        // prove nothing.
        QVERIFY(cancel.isCancelled());
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QJsonValue(QJsonObject{{u"token"_s, u"t"_s}}));
    }

    void decoderErrorsAreInvalidResponses()
    {
        FakeService fake;
        fake.enqueue(path, FakeService::Reply::json(QJsonObject{{u"count"_s, u"5"_s}}));
        // `count` comes as the text "5" where the decoder needs a number. What the decoder throws
        // must reach the caller as an invalid response, like any other bad body.
        const auto readCount = [](const QJsonValue& value) {
            return json::required<qint64>(json::toObject(value), QLatin1StringView("count"));
        };
        const auto outcome = awaitTask(fake.api().request(path, std::nullopt, std::nullopt, readCount));
        QCOMPARE(outcome.thrown<NativeFailure>()->kind(), NativeFailure::invalidResponse);
    }
};

QTEST_GUILESS_MAIN(NativeApiTest)
#include "tst_native_api.moc"
