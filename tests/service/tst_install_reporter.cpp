/*
 * Checks when NativeInstallReporter sends a heartbeat, what the heartbeat carries and how its
 * reply affects the next one, with a FakeService as the other end. report() only starts the
 * request, so a test reads inFlight() straight after it to learn whether one began, then lets the
 * event loop run until it ends. Time comes from a manual clock that moves only when told, which
 * lets waits of minutes and hours be tested to the millisecond. The clock, defaults, fake and API
 * are built anew for each run, while the folder below them is shared.
 */
#include "platform/clock.h"
#include "service/native_install_reporter.h"
#include "support/await_task.h"
#include "support/fake_service.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QString heartbeat = u"/api/native/heartbeat"_s;
constexpr qint64 start = 1'700'000'000'000;

NativeSession session(std::optional<NativeScope> scope = NativeScope{u"ws_a"_s, u"conn_a"_s})
{
    NativeSession s;
    s.origin = u"http://127.0.0.1/"_s;
    s.token = u"token-1"_s;
    s.userId = u"user-1"_s;
    // A year past the start, so moving the clock by hours never expires the session. The LL suffix
    // matters: 365 times 86,400,000 is 31,536,000,000, too big for a 32-bit int.
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(start + 365LL * 86'400'000, Qt::UTC);
    s.scope = std::move(scope);
    return s;
}

// With false this is still a well-formed reply, which the reporter treats differently from a
// failed request.
FakeService::Reply acknowledged(bool success = true)
{
    return FakeService::Reply::json(QJsonObject{{u"success"_s, success}});
}

} // namespace

class InstallReporter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test and each data row. The clock comes first so that what
    // follows is built under the fixed time, and the API last because it is made from the fake.
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_clock.emplace(start);
        m_defaults.emplace(m_folder.path(), u"test.defaults"_s);
        m_fake.emplace();
        m_api.emplace(m_fake->api());
    }

    void cleanup()
    {
        // Taken down in the reverse order of init, so the API goes before the fake it talks to.
        m_api.reset();
        m_fake.reset();
        m_defaults.reset();
        m_clock.reset();
        // The folder outlives the single test, so the file has to go, or an install ID stored by
        // one test would be found by the next.
        QFile::remove(m_folder.filePath(u"test.defaults.json"_s));
    }

    void twoReportsInARowSendOne()
    {
        m_fake->enqueue(heartbeat, acknowledged());
        NativeInstallReporter reporter(*m_defaults, u"2.3+41"_s);
        reporter.report(*m_api, session());
        // No event loop has run since the first call, so its request is still open and this one is
        // dropped, not queued.
        reporter.report(*m_api, session());
        QVERIFY(reporter.inFlight());
        QTRY_VERIFY(!reporter.inFlight());
        QCOMPARE(m_fake->requestCount(heartbeat), 1);

        const FakeService::Request request = m_fake->requests(heartbeat).first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.header("Authorization"), "Bearer token-1");
        QCOMPARE(request.json, QJsonValue(QJsonObject{
                                   {u"install_id"_s, reporter.installID()},
                                   {u"app_version"_s, u"2.3+41"_s},
                                   {u"scope"_s, QJsonObject{{u"workspace_id"_s, u"ws_a"_s}, {u"connection_id"_s, u"conn_a"_s}}},
                               }));
    }

    void throttledForSixHoursPerKey()
    {
        // A route answers any number of requests, and three are expected here.
        m_fake->route(heartbeat, [](const FakeService::Request&) { return acknowledged(); });
        NativeInstallReporter reporter(*m_defaults);
        reporter.report(*m_api, session());
        QTRY_VERIFY(!reporter.inFlight());

        // Six hours are 21,600,000 ms, so this stops one millisecond short.
        m_clock->advance(21'599'999);
        reporter.report(*m_api, session());
        QVERIFY(!reporter.inFlight());

        // Another store connection is another key.
        reporter.report(*m_api, session(NativeScope{u"ws_b"_s, u"conn_b"_s}));
        QVERIFY(reporter.inFlight());
        QTRY_VERIFY(!reporter.inFlight());

        // Exactly six hours after the first heartbeat the next may go. The other connection's
        // heartbeat, only 1 ms old, does not hold this one back.
        m_clock->advance(1);
        reporter.report(*m_api, session());
        QVERIFY(reporter.inFlight());
        QTRY_VERIFY(!reporter.inFlight());
        QCOMPARE(m_fake->requestCount(heartbeat), 3);
    }

    void aLastHeartbeatInTheFutureCountsAsRecent()
    {
        m_fake->enqueue(heartbeat, acknowledged());
        NativeInstallReporter reporter(*m_defaults);
        reporter.report(*m_api, session());
        QTRY_VERIFY(!reporter.inFlight());
        // Sets the clock back a day, so the time since the last heartbeat is -86,400,000 ms. That
        // is less than six hours, so nothing is sent until the clock has caught up.
        m_clock->set(start - 86'400'000);
        reporter.report(*m_api, session());
        QVERIFY(!reporter.inFlight());
    }

    void failureHoldsEverySessionBackFiveMinutes_data()
    {
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::newRow("status") << FakeService::Reply::withStatus(500);
        // Valid JSON, but success is a text and not a Boolean, so it counts as a failure, unlike a
        // plain false.
        QTest::newRow("undecodable") << FakeService::Reply::json(QJsonObject{{u"success"_s, u"yes"_s}});
        // The header promises 20 bytes and only 10 follow.
        QTest::newRow("body cut short") << FakeService::Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"success\"");
    }

    void failureHoldsEverySessionBackFiveMinutes()
    {
        QFETCH(FakeService::Reply, reply);
        m_fake->enqueue(heartbeat, reply);
        m_fake->enqueue(heartbeat, acknowledged());
        NativeInstallReporter reporter(*m_defaults);
        reporter.report(*m_api, session());
        QTRY_VERIFY(!reporter.inFlight());

        // One millisecond short of five minutes. The session used now has another scope than the
        // one that failed, which shows that the hold applies across keys.
        m_clock->advance(299'999);
        reporter.report(*m_api, session(NativeScope{u"ws_b"_s, u"conn_b"_s}));
        QVERIFY(!reporter.inFlight());
        m_clock->advance(1);
        reporter.report(*m_api, session(NativeScope{u"ws_b"_s, u"conn_b"_s}));
        QVERIFY(reporter.inFlight());
        QTRY_VERIFY(!reporter.inFlight());
        QCOMPARE(m_fake->requestCount(heartbeat), 2);
    }

    void unsuccessfulReplyAllowsTheNextAtOnce()
    {
        m_fake->enqueue(heartbeat, acknowledged(false));
        m_fake->enqueue(heartbeat, acknowledged());
        NativeInstallReporter reporter(*m_defaults);
        reporter.report(*m_api, session());
        QTRY_VERIFY(!reporter.inFlight());
        // The clock has not moved, so a recorded heartbeat or a retry delay would both stop this
        // call.
        reporter.report(*m_api, session());
        QVERIFY(reporter.inFlight());
        QTRY_VERIFY(!reporter.inFlight());
        QCOMPARE(m_fake->requestCount(heartbeat), 2);
    }

    void expiredSessionSendsNothing()
    {
        NativeInstallReporter reporter(*m_defaults);
        NativeSession expired = session();
        // Expires exactly now, which already counts as expired.
        expired.expiresAt = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC);
        reporter.report(*m_api, expired);
        QVERIFY(!reporter.inFlight());
    }

    void sessionWithoutStoreSendsNoScope()
    {
        m_fake->enqueue(heartbeat, acknowledged());
        NativeInstallReporter reporter(*m_defaults);
        reporter.report(*m_api, session(std::nullopt));
        QVERIFY(m_fake->waitForRequests(heartbeat));
        // Without a store the key is left out altogether, not sent as null.
        QVERIFY(!m_fake->requests(heartbeat).first().json->toObject().contains(u"scope"));
    }

    void cancelDropsTheHeartbeatInFlight_data()
    {
        QTest::addColumn<FakeService::Reply>("reply");
        // A minute is far longer than the test runs, so only cancel() can end this heartbeat.
        QTest::newRow("reply that would succeed") << acknowledged().delayed(60'000);
        QTest::newRow("reply that would fail") << FakeService::Reply::silent();
    }

    void cancelDropsTheHeartbeatInFlight()
    {
        QFETCH(FakeService::Reply, reply);
        m_fake->enqueue(heartbeat, reply);
        // The short delay keeps the second heartbeat open long enough to be seen in flight after
        // its request has arrived.
        m_fake->enqueue(heartbeat, acknowledged().delayed(200));
        NativeInstallReporter reporter(*m_defaults);
        reporter.report(*m_api, session());
        // Waits until the request has reached the service, so that cancel() meets a heartbeat
        // already under way.
        QVERIFY(m_fake->waitForRequests(heartbeat));
        reporter.cancel();
        QVERIFY(!reporter.inFlight());

        // Neither the last heartbeat nor the retry time changed: a new one starts at once, and the
        // old one ending does not end it.
        reporter.report(*m_api, session());
        QVERIFY(reporter.inFlight());
        QVERIFY(m_fake->waitForRequests(heartbeat, 2));
        // The wait above ran the event loop, giving the cancelled heartbeat time to finish. Its
        // end must not clear the state of the new one.
        QVERIFY(reporter.inFlight());
        QTRY_VERIFY(!reporter.inFlight());
        // The clock still stands at the start, so this call is held back only if the second
        // success was stored.
        reporter.report(*m_api, session());
        QVERIFY2(!reporter.inFlight(), "the second heartbeat's success was not recorded");
    }

    void installID_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("kept");
        const QString id = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
        QTest::newRow("lower case") << QJsonValue(id) << true;
        QTest::newRow("upper case") << QJsonValue(id.toUpper()) << true;
        // QUuid itself reads an ID in braces, yet such an ID is replaced: the stored form counts,
        // not only the value.
        QTest::newRow("braces") << QJsonValue(u'{' + id + u'}') << false;
        QTest::newRow("number") << QJsonValue(42) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("junk") << QJsonValue(u"not-a-uuid"_s) << false;
    }

    void installID()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, kept);
        // For the missing row nothing is written, so the reporter finds no key at all.
        if (!stored.isUndefined())
            m_defaults->set(u"nativeInstallID"_s, stored);
        const NativeInstallReporter reporter(*m_defaults);
        const QString id = reporter.installID();
        // Text that is no UUID would not survive this trip through QUuid, so the line checks both
        // validity and the upper case form without braces.
        QCOMPARE(id, QUuid::fromString(id).toString(QUuid::WithoutBraces).toUpper());
        if (kept)
            QCOMPARE(id, stored.toString().toUpper());
        else
            QVERIFY(QUuid::fromString(stored.toString()).toString(QUuid::WithoutBraces).toUpper() != id);
        // Written back, as read by another process.
        const UserDefaults reread(m_folder.path(), u"test.defaults"_s);
        QCOMPARE(reread.string(u"nativeInstallID"), std::optional<QString>(id));
    }

    void versionFromTheBundle()
    {
        const NativeInstallReporter given(*m_defaults, u"9+9"_s);
        QCOMPARE(given.version(), u"9+9"_s);
        const NativeInstallReporter bundled(*m_defaults, std::nullopt, nativeNow,
                                            BundleInfo(QJsonObject{{u"CFBundleShortVersionString"_s, u"2.3"_s},
                                                                   {u"CFBundleVersion"_s, u"41"_s}}));
        QCOMPARE(bundled.version(), u"2.3+41"_s);
        // The build number is a JSON number here, not a text, and the short version is missing, so
        // both halves fall back: 1.0.0 and 1.
        const NativeInstallReporter bare(*m_defaults, std::nullopt, nativeNow,
                                         BundleInfo(QJsonObject{{u"CFBundleVersion"_s, 41}}));
        QCOMPARE(bare.version(), u"1.0.0+1"_s);
    }

private:
    // Created once with the test object and shared by its tests. The optionals below exist so that
    // init and cleanup can rebuild and drop their contents in a chosen order.
    QTemporaryDir m_folder;
    std::optional<ManualClock> m_clock;
    std::optional<UserDefaults> m_defaults;
    std::optional<FakeService> m_fake;
    std::optional<NativeAPI> m_api;
};


QTEST_GUILESS_MAIN(InstallReporter)
#include "tst_install_reporter.moc"
