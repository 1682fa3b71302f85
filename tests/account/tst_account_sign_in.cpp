/*
 * Takes a browser sign-in from the start request through status polling and the token exchange to
 * the saved session and the pairing that follows it. beginSignIn() sends a challenge and opens a
 * page; after each interval the poller sends the matching verifier, and an approved status leads
 * to the exchange, the save and the start of pairing. Tests cut into that chain with queued
 * replies, a failing keyring, a refusing browser, cancelApproval() or suspend() and resume(). Time
 * stands still unless the test moves it, so pollerWaits() must hold before the clock is advanced,
 * and a stopped poller is shown by advancing one interval and counting requests.
 */
#include "account_harness.h"

#include "model/texts.h"
#include "service/keyring_status.h"
#include "service/native_helpers.h"
#include "support/await_task.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

using Outcome = FakeService::Request::Outcome;

// A request without a JSON body, or with one that is not an object, gives an empty object. A
// missing field then fails its comparison and does not crash the test.
QJsonObject bodyOf(const FakeService::Request& request)
{
    return request.json.value_or(QJsonValue()).toObject();
}

// The default id is the one the scripted start reply gives; a test that queues its own reply
// passes its own id.
QString signInPage(const Harness& h, const QString& id = signInId)
{
    return h.fake.origin() + u"/native/sign-in?id="_s + id;
}

// Searches every recorded emission, because a message may be shown only briefly before the next
// step replaces it.
bool messagesInclude(const QSignalSpy& messages, QStringView message)
{
    return std::any_of(messages.cbegin(), messages.cend(),
                       [message](const QList<QVariant>& arguments) { return arguments.first().toString() == message; });
}

} // namespace

// Browser sign-in and the approval polling behind it, on manual time: the poller's waits run only
// when the test moves the clock.
class AccountSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every warning fails: Qt warns when a request is aborted or given an error twice.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }

    // ---- Opening the request ------------------------------------------------------------------

    void start_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<bool>("accepted");

        // The first two rows are the accepted edges: ids of 43 and 128 characters, lifetimes of
        // 300 s and 1 s. The rows after them each break one rule, such as 42 or 129 characters, or
        // 0 or 301 s.
        QTest::newRow("id of 43, 300 s") << QString(43, u'a') << qint64(300) << true;
        // 127 letters and a hyphen make 128 characters, so the row also shows that a hyphen is
        // allowed.
        QTest::newRow("id of 128, 1 s") << QString(127, u'b') + u'-' << qint64(1) << true;
        QTest::newRow("id of 42") << QString(42, u'a') << qint64(300) << false;
        QTest::newRow("id of 129") << QString(129, u'a') << qint64(300) << false;
        // 42 letters and one sign make 43 characters, a length that is accepted, so only the sign
        // can be the reason for the refusal here and in the next row.
        QTest::newRow("id with +") << QString(42, u'a') + u'+' << qint64(300) << false;
        QTest::newRow("id with =") << QString(42, u'a') + u'=' << qint64(300) << false;
        QTest::newRow("0 s") << signInId << qint64(0) << false;
        QTest::newRow("301 s") << signInId << qint64(301) << false;
    }

    void start()
    {
        QFETCH(QString, id);
        QFETCH(qint64, expiresIn);
        QFETCH(bool, accepted);
        Harness h;
        // Only the start gets a reply. The test ends while the poller is still in its first wait,
        // so no status request needs an answer.
        h.fake.enqueue(startPath, Reply::json(startReply(id, expiresIn)));
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);

        const FakeService::Request request = h.fake.requests(startPath).value(0);
        QCOMPARE(request.method, "POST");
        // No session exists yet, so the start must go out without a token; the challenge is what
        // ties later requests to it.
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(bodyOf(request).value(u"challenge"_s).toString().size(), 43);
        QVERIFY(!account.busy());
        if (accepted) {
            QCOMPARE(account.phase(), Phase::browserApproval);
            QCOMPARE(account.message(), texts::accountWaitingForBrowser);
            QCOMPARE(h.opened.size(), 1);
            // The fully encoded form is compared so that nothing in the address is prettified
            // before the check.
            QCOMPARE(h.opened.first().toString(QUrl::FullyEncoded), signInPage(h, id));
            QVERIFY(h.pollerWaits());
        } else {
            QCOMPARE(account.phase(), Phase::signedOut);
            QCOMPARE(account.message(), texts::failureInvalidResponse);
            // A refused reply must not reach the browser, or the user would approve a request that
            // the account has already given up.
            QVERIFY(h.opened.isEmpty());
        }
    }

    // A browser that cannot open the sign-in page is no progress: the account says so, offers the
    // page to open elsewhere, and nothing waits for the request until the user copies the page or
    // the browser opens it after all; a sleep and wake does not start waiting either.
    void aBrowserThatCannotOpenTheSignInSaysSo_data()
    {
        QTest::addColumn<bool>("copied"); // else the browser opens it on a second try
        QTest::newRow("page copied") << true;
        QTest::newRow("tried again") << false;
    }

    void aBrowserThatCannotOpenTheSignInSaysSo()
    {
        QFETCH(bool, copied);
        Harness h;
        h.scriptApprovals();
        // Set before beginSignIn(), which opens the page by itself as soon as the start reply is
        // accepted.
        h.browserOpens = false;
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QCOMPARE(h.opened.size(), 1);
        // The request is still valid on the service, so the phase stays and only the message and
        // refusedPage() tell of the refusal.
        QCOMPARE(account.phase(), Phase::browserApproval);
        QCOMPARE(account.message(), texts::accountBrowserRefused);
        QCOMPARE(account.refusedPage(), std::optional(h.opened.first()));
        QCOMPARE(h.opened.first().toString(QUrl::FullyEncoded), signInPage(h));
        QVERIFY(!account.busy());
        // nextDue() without a value means that nothing is waiting on the manual clock, so no
        // status request can follow however far time moves.
        QCOMPARE(h.manual->nextDue(), std::nullopt);
        account.resume();
        QCOMPARE(h.manual->nextDue(), std::nullopt);

        h.browserOpens = true;
        // awaitApproval() takes the page as shown elsewhere and opens nothing, so the count stays
        // at 1. reopenBrowser() opens it again, which makes 2.
        if (copied)
            account.awaitApproval();
        else
            account.reopenBrowser();
        QCOMPARE(h.opened.size(), copied ? 1 : 2);
        QCOMPARE(account.refusedPage(), std::nullopt);
        QCOMPARE(account.message(), texts::accountWaitingForBrowser);
        // Both ways must bring the polling back, and a status request one interval later proves
        // it.
        QVERIFY(h.poll(statusPath));
    }

    // The opener may fail once started (no browser installed, no handler for the page): the same
    // refusal, and the polling stops. A failure for a page that is no longer the request's changes
    // nothing.
    void aBrowserThatFailsLaterSaysSo_data()
    {
        QTest::addColumn<bool>("pairing");
        QTest::newRow("sign-in") << false;
        QTest::newRow("pairing") << true;
    }

    void aBrowserThatFailsLaterSaysSo()
    {
        QFETCH(bool, pairing);
        Harness h;
        h.scriptApprovals();
        if (pairing)
            h.plant(h.session(false));
        NativeAccount& account = h.make();
        // For the pairing row, start() picks up the session planted above; pairing needs a
        // signed-in account.
        account.start();
        if (pairing)
            QVERIFY(awaitTask(account.beginPairing(false)).done);
        else
            QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.pollerWaits());
        // The waiting text depends on the row, so it is remembered here and expected again once
        // the refusal is over.
        const QString waiting = account.message();
        const QUrl page = h.opened.last();

        // One extra character makes this a different page, as if the failure belonged to an
        // earlier request. Neither the message nor the poller may react.
        account.browserRefused(QUrl(page.toString() + u"x"_s));
        QCOMPARE(account.message(), waiting);
        QVERIFY(h.pollerWaits());

        account.browserRefused(page);
        // The approval itself goes on after the refusal, which lets awaitApproval() below continue
        // the same request without a new start.
        QVERIFY(account.isApproving());
        QCOMPARE(account.message(), texts::accountBrowserRefused);
        QCOMPARE(account.refusedPage(), std::optional(page));
        // The poller's wait ends on the next turn.
        QTRY_VERIFY(h.manual->nextDue() != std::optional(h.now() + h.timing.approvalIntervalMs));

        account.awaitApproval();
        QCOMPARE(account.message(), waiting);
        QVERIFY(h.poll(pairing ? pairingStatusPath : statusPath));
    }

    void nothingHappensWhileBlocked_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy") << true;
        QTest::newRow("keyring removal pending") << false;
    }

    // A blocked beginSignIn() still returns a task that finishes, so a caller that awaits it does
    // not hang; it just changes nothing.
    void nothingHappensWhileBlocked()
    {
        QFETCH(bool, busy);
        Harness h;
        h.scriptApprovals();
        NativeAccount& account = h.make();
        if (busy)
            account.setBusy(true);
        else
            account.setNeedsKeychainRemoval(true);
        // The spy is created after the flag is set, so a change signalled by the setter is not
        // counted.
        QSignalSpy changes(&account, &AccountLink::changed);
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(account.phase(), Phase::signedOut);
        QVERIFY(h.opened.isEmpty());
    }

    // A sign-in tried over a paired store takes the connection down. When its start fails, the
    // account has to return to that store and still show why the sign-in failed.
    void failedStartReconnectsAPairedStore()
    {
        Harness h;
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        h.fake.enqueue(startPath, Reply::withStatus(500));
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QCOMPARE(account.message(), texts::failureInvalidResponse);
        QVERIFY(!account.busy());
        // startConnected() made the first session request. The second must carry the earlier
        // token, as the failed start brought no new one.
        QVERIFY(h.fake.waitForRequests(sessionPath, 2));
        QCOMPARE(h.fake.requests(sessionPath).last().header("Authorization"), "Bearer " + token.toUtf8());
    }

    // ---- Polling times ------------------------------------------------------------------------

    void firstStatusRequestAfterExactlyOneInterval()
    {
        Harness h;
        h.scriptApprovals();
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        // The wait has to be registered before the clock moves; time that passes earlier would not
        // count towards it.
        QVERIFY(h.pollerWaits());
        // The interval is 3,000 ms. After 2,999 the wait has 1 ms left and nothing has been sent;
        // the last millisecond sends the request.
        h.advance(2'999);
        QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 1));
        QCOMPARE(h.fake.requestCount(statusPath), 0);
        h.advance(1);
        QVERIFY(h.fake.waitForRequests(statusPath));

        // The proof: the status request carries the verifier whose challenge opened the request.
        const FakeService::Request status = h.fake.requests(statusPath).first();
        QVERIFY(!status.hasHeader("Authorization"));
        const QJsonObject body = bodyOf(status);
        QCOMPARE(body.value(u"id"_s).toString(), signInId);
        const QString verifier = body.value(u"verifier"_s).toString();
        QCOMPARE(verifier.size(), 43);
        // The challenge is worked out again from the verifier, so a verifier made anew for the
        // status request would fail here.
        QCOMPARE(nativeChallenge(verifier), bodyOf(h.fake.requests(startPath).first()).value(u"challenge"_s).toString());
    }

    void lapsedRequestEndsWithoutAsking()
    {
        Harness h;
        h.scriptApprovals();
        // A lifetime of 1 s is shorter than the interval of 3 s, so the request has lapsed by the
        // time the poller first wakes.
        h.fake.enqueue(startPath, Reply::json(startReply(signInId, 1)));
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.pollerWaits());
        h.advance(h.timing.approvalIntervalMs);
        QCOMPARE(account.message(), texts::accountApprovalExpired);
        QCOMPARE(account.phase(), Phase::signedOut);
        // The poller has to stop as well as report the expiry, so no further wait may be left on
        // the clock.
        QCOMPARE(h.manual->nextDue(), std::nullopt);
        QCOMPARE(h.fake.requestCount(statusPath), 0);
    }

    void rateLimitPausesFifteenSeconds()
    {
        Harness h;
        h.scriptApprovals();
        // Only the first status request is limited; the one after the pause gets the scripted
        // reply again.
        h.fake.enqueue(statusPath, Reply::withStatus(429));
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        // The pause takes the place of the normal wait, so the next due time is 15,000 ms after
        // the reply and not 3,000.
        QTRY_COMPARE(h.manual->nextDue(), std::optional(h.now() + 15'000));
        h.advance(14'999);
        QCOMPARE(account.message(), texts::accountWaitingForBrowser);
        h.advance(1);
        // The end of the pause sends nothing yet. It changes the message and begins an ordinary
        // interval, so the second request comes 15,000 + 3,000 = 18,000 ms after the 429.
        QCOMPARE(account.message(), texts::accountWaitingForApproval);
        QCOMPARE(h.manual->nextDue(), std::optional(h.now() + 3'000));
        h.advance(2'999);
        QCOMPARE(h.fake.requestCount(statusPath), 1);
        h.advance(1);
        QVERIFY(h.fake.waitForRequests(statusPath, 2));
    }

    // Each resume() has to replace the running poller. If one were added instead, the service
    // would get several status requests in each interval.
    void quickResumesKeepOnePoller()
    {
        Harness h;
        h.scriptApprovals();
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        account.resume();
        account.resume();
        // A second poller would show up either as a second pending wait or as a count that runs
        // ahead of the loop: after the first round exactly 1 request, after the second exactly 2.
        for (int polls = 1; polls <= 2; ++polls) {
            QVERIFY(h.pollerWaits());
            QCOMPARE(h.manual->pending(), 1);
            QVERIFY(h.poll());
            QVERIFY(h.pollerWaits());
            QCOMPARE(h.fake.requestCount(statusPath), polls);
        }
    }

    // ---- Status replies -----------------------------------------------------------------------

    void statusReplies_data()
    {
        // times is how many copies of the reply are queued and also how many requests one poll
        // costs, which is 2 for the dropped connection and 1 elsewhere.
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");

        const auto status = [](const QString& value) { return Reply::json(QJsonObject{{u"status"_s, value}}); };
        const QString waiting = texts::accountWaitingForApproval.toString();
        const int approving = int(Phase::browserApproval);
        // "pending" is the expected answer and leaves the message alone. Replies that cannot be
        // understood also keep the polling going, but change the message to "waiting for
        // approval".
        QTest::newRow("pending") << status(u"pending"_s) << 1 << false << approving
                                 << texts::accountWaitingForBrowser.toString();
        QTest::newRow("expired") << status(u"expired"_s) << 1 << false << int(Phase::signedOut)
                                 << texts::accountApprovalExpired.toString();
        QTest::newRow("bogus") << status(u"bogus"_s) << 1 << false << approving << waiting;
        QTest::newRow("status missing") << Reply::json(QJsonObject{}) << 1 << false << approving << waiting;
        QTest::newRow("status of another type")
            << Reply::json(QJsonObject{{u"status"_s, 1}}) << 1 << false << approving << waiting;
        // Qt sends a request again once when its connection closes without an answer.
        QTest::newRow("dropped connection") << Reply::close() << 2 << false << approving << waiting;
        // An update_required here does not end the sign-in; the poller treats it like any other
        // failed status reply and asks again.
        QTest::newRow("426") << Reply::json(QJsonObject{{u"error"_s, u"update_required"_s}}, 426) << 1 << false
                             << approving << waiting;
        // A 401 ends the sign-in with or without an earlier session, and the next row shows that
        // it takes a paired session with it. A 403 keeps the session but moves it to
        // needsApproval.
        QTest::newRow("401, no session") << Reply::withStatus(401) << 1 << false << int(Phase::signedOut)
                                         << texts::accountSignedOut.toString();
        QTest::newRow("401, paired") << Reply::withStatus(401) << 1 << true << int(Phase::signedOut)
                                     << texts::accountSignedOut.toString();
        QTest::newRow("403, paired") << Reply::withStatus(403) << 1 << true << int(Phase::needsApproval)
                                     << texts::failureDenied.toString();
    }

    void statusReplies()
    {
        QFETCH(Reply, reply);
        QFETCH(int, times);
        QFETCH(bool, paired);
        QFETCH(int, phase);
        QFETCH(QString, message);
        Harness h;
        h.scriptApprovals();
        // All copies are queued at once, because the repeated request follows within the same poll
        // and would otherwise get the scripted reply.
        for (int i = 0; i < times; ++i)
            h.fake.enqueue(statusPath, reply);
        if (paired)
            h.plant(h.session());
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());

        if (phase == int(Phase::browserApproval)) {
            // Polling goes on: the next request one interval after the reply.
            QVERIFY(h.pollerWaits());
            QCOMPARE(account.phase(), Phase::browserApproval);
            QCOMPARE(account.message(), message);
            // The queued replies are used up by now, so this second poll is answered by the script
            // and shows that the poller survived the first.
            QVERIFY(h.poll());
            return;
        }
        // The phase changes after the reply has been handled, so it is waited for; the checks
        // after it then see the finished state.
        QTRY_COMPARE(int(account.phase().kind()), phase);
        QCOMPARE(account.message(), message);
        QVERIFY(!account.isApproving());
        QCOMPARE(account.hasPairedStore(), false);
        // Of the rows that end the approval, only the 403 leaves a session, so signedIn() and the
        // vault entry must agree: both true for needsApproval, both false for signedOut.
        QCOMPARE(account.signedIn(), phase == int(Phase::needsApproval));
        QCOMPARE(h.vault->contains(h.origin()), phase == int(Phase::needsApproval));
        // One more interval passes without a request, which shows that the poller has stopped and
        // is not merely between two waits.
        h.advance(h.timing.approvalIntervalMs);
        QCOMPARE(h.fake.requestCount(statusPath), times);
    }

    // ---- Reopening the browser ----------------------------------------------------------------

    void reopenBrowser_data()
    {
        // The page address takes its shop from the hint first, then from the session, and leaves
        // it out if neither is known or the user is to choose the store in the browser.
        QTest::addColumn<bool>("pairing");
        QTest::addColumn<bool>("chooseStore");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("sessionShop");
        QTest::addColumn<bool>("lapsed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("page"); // after the origin; empty when nothing opens

        const QString hint = u"next-door.myshopify.com"_s;
        const QString connect = u"/native/connect?id="_s + pairingId;
        QTest::newRow("sign-in") << false << false << QString() << false << false << true
                                 << u"/native/sign-in?id="_s + signInId;
        // Both a hint and a session shop are present here, so the bare address can only come from
        // chooseStore.
        QTest::newRow("pairing, store chosen in the browser")
            << true << true << hint << true << false << true << connect;
        // The session knows a shop too, so this row also settles which of the two wins: the hint.
        QTest::newRow("pairing, hint") << true << false << hint << true << false << true
                                       << connect + u"&shop="_s + hint;
        QTest::newRow("pairing, session's shop") << true << false << QString() << true << false << true
                                                 << connect + u"&shop=corner-shop.myshopify.com"_s;
        QTest::newRow("pairing, neither") << true << false << QString() << false << false << true << connect;
        QTest::newRow("sign-in, lapsed") << false << false << QString() << false << true << true << QString();
        QTest::newRow("pairing, lapsed") << true << false << QString() << false << true << true << QString();
        // The refused page is still expected in h.opened, which records the attempt and not its
        // success.
        QTest::newRow("pairing, browser refuses") << true << false << QString() << false << false << false
                                                  << connect;
    }

    void reopenBrowser()
    {
        QFETCH(bool, pairing);
        QFETCH(bool, chooseStore);
        QFETCH(QString, hint);
        QFETCH(bool, sessionShop);
        QFETCH(bool, lapsed);
        QFETCH(bool, opens);
        QFETCH(QString, page);
        Harness h;
        h.scriptApprovals();
        if (pairing)
            h.plant(h.session(sessionShop));
        NativeAccount& account = h.make();
        account.start();
        // The hint is set before the pairing starts, so the page opened at the start and the one
        // opened again are built from the same data.
        if (!hint.isEmpty())
            account.setStoreHint(hint);
        if (pairing)
            QVERIFY(awaitTask(account.beginPairing(chooseStore)).done);
        else
            QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(account.isApproving());
        const Phase approving = account.phase();
        const QString before = account.message();
        QVERIFY(h.pollerWaits());
        // beginPairing() or beginSignIn() has already opened a page. Clearing the list lets the
        // checks below count only what reopenBrowser() does.
        h.opened.clear();
        h.browserOpens = opens;
        // Enough time for the request to lapse. reopenBrowser() must notice that by itself and end
        // the approval, since a page for a lapsed request could not be approved any more.
        if (lapsed)
            h.clock->advance(300'000);

        account.reopenBrowser();
        if (lapsed) {
            QVERIFY(h.opened.isEmpty());
            // Ending a lapsed pairing costs only the pairing: the account falls back to signedIn,
            // while a lapsed sign-in has no session to fall back to.
            QCOMPARE(account.phase(), pairing ? Phase::signedIn : Phase::signedOut);
            QVERIFY(!account.isApproving());
            return;
        }
        QCOMPARE(h.opened.size(), 1);
        QCOMPARE(h.opened.first().toString(QUrl::FullyEncoded), h.fake.origin() + page);
        // Opening the page again continues the same request, so the phase with its pairing id
        // stays the same.
        QCOMPARE(account.phase(), approving);
        QCOMPARE(account.message(), opens ? before : texts::accountBrowserRefused.toString());
        QCOMPARE(account.refusedPage(), opens ? std::nullopt : std::optional(h.opened.first()));
        // The request goes on; only a page the browser showed is waited for.
        if (opens)
            QVERIFY(h.poll(pairing ? pairingStatusPath : statusPath));
        else
            QTRY_VERIFY(h.manual->nextDue() != std::optional(h.now() + h.timing.approvalIntervalMs));
    }

    // ---- Cancelling ---------------------------------------------------------------------------

    void cancelApproval_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("no session") << false;
        QTest::newRow("paired session") << true;
    }

    void cancelApproval()
    {
        QFETCH(bool, paired);
        Harness h;
        h.scriptApprovals();
        if (paired) {
            // Only the paired row connects again after the cancel, and that session request needs
            // an answer.
            h.answerSessionChecks();
            h.plant(h.session());
        }
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.pollerWaits());
        // The spy starts after the sign-in has begun, so its first entry is the message set by the
        // cancel.
        QSignalSpy messages(&account, &NativeAccount::messageChanged);

        account.cancelApproval();
        QVERIFY(!account.isApproving());
        // Only the first message is compared, because a paired account goes on to reconnect and
        // may show others after it.
        QCOMPARE(messages.first().first().toString(),
                 (paired ? texts::accountPairAStore : texts::accountSignedOut).toString());
        QCOMPARE(account.phase(), paired ? Phase::signedIn : Phase::signedOut);
        if (paired)
            QVERIFY(h.fake.waitForRequests(sessionPath));
        // The wait that was running at the cancel would end within this interval; a poller left
        // behind would send its request now.
        h.advance(h.timing.approvalIntervalMs);
        QCOMPARE(h.fake.requestCount(statusPath), 0);
    }

    // ---- The exchange -------------------------------------------------------------------------

    void exchange_data()
    {
        // The limits sit in pairs, accepted and then refused by one character: 1,024 and 1,025 for
        // the token, 128 and 129 for the user id. An empty failure means that the row signs in.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("failure"); // empty: signed in
        QTest::addColumn<QString>("email");   // of the session; empty for none

        // One day after the start of the test, so expiry plays no part in the rows that use it.
        const QString later = isoTime(accounttest::start + day);
        const QString invalid = texts::failureInvalidResponse.toString();
        QJsonObject withEmail = exchangeReply(later);
        withEmail.insert(u"email"_s, u"owner@example.com"_s);
        QJsonObject nullEmail = exchangeReply(later);
        nullEmail.insert(u"email"_s, QJsonValue::Null);
        QJsonObject numberToken = exchangeReply(later);
        numberToken.insert(u"token"_s, 7);

        QTest::newRow("token of 1,024") << exchangeReply(later, QString(1'024, u't')) << QString() << QString();
        QTest::newRow("token of 1,025") << exchangeReply(later, QString(1'025, u't')) << invalid << QString();
        QTest::newRow("empty token") << exchangeReply(later, QString()) << invalid << QString();
        QTest::newRow("token of another type") << numberToken << invalid << QString();
        QTest::newRow("user id of 128") << exchangeReply(later, newToken, QString(128, u'u')) << QString()
                                        << QString();
        QTest::newRow("user id of 129") << exchangeReply(later, newToken, QString(129, u'u')) << invalid
                                        << QString();
        // The exchange happens one interval after the start.
        QTest::newRow("expires now") << exchangeReply(isoTime(accounttest::start + 3'000)) << texts::failureUnauthorized.toString()
                                     << QString();
        QTest::newRow("expiry unreadable") << exchangeReply(u"tomorrow"_s) << invalid << QString();
        // Qt::ISODate writes whole seconds only, so this row shows that an expiry without
        // milliseconds is read as well.
        QTest::newRow("expiry without fraction")
            << exchangeReply(QDateTime::fromMSecsSinceEpoch(accounttest::start + day, Qt::UTC).toString(Qt::ISODate))
            << QString() << QString();
        QTest::newRow("e-mail given") << withEmail << QString() << u"owner@example.com"_s;
        // A null e-mail counts as absent and does not make the reply invalid, unlike a token of
        // the wrong type.
        QTest::newRow("e-mail null") << nullEmail << QString() << QString();
    }

    void exchange()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, failure);
        QFETCH(QString, email);
        Harness h;
        h.scriptApprovals();
        // The first status reply already says "approved", so a single poll leads straight to the
        // exchange.
        h.signInStatus = u"approved"_s;
        h.fake.enqueue(exchangePath, Reply::json(reply));
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        QVERIFY(h.fake.waitForRequests(exchangePath));
        const FakeService::Request exchange = h.fake.requests(exchangePath).first();
        QVERIFY(!exchange.hasHeader("Authorization"));
        // The exchange proves itself with the same id and verifier as the status request, and not
        // with a session token.
        QCOMPARE(bodyOf(exchange), bodyOf(h.fake.requests(statusPath).first()));

        if (failure.isEmpty()) {
            QTRY_VERIFY(account.signedIn());
            QCOMPARE(account.email(), email.isEmpty() ? std::nullopt : std::optional(email));
            QCOMPARE(h.saved()->token, reply.value(u"token"_s).toString());
            // A token that has been kept must not be signed out; that is reserved for the refused
            // ones below.
            QCOMPARE(h.fake.requestCount(signOutPath), 0);
            return;
        }
        // The request stays open: the next status request one interval later.
        QVERIFY(h.pollerWaits());
        QCOMPARE(account.message(), failure);
        QCOMPARE(account.phase(), Phase::browserApproval);
        QVERIFY(!account.signedIn() && !account.busy());
        // The reply is checked before anything is stored, so a refused one causes no save at all.
        QCOMPARE(callsOf(*h.vault, Op::Save), 0);
        // A refused token does not stay alive on the service.
        const QJsonValue minted = reply.value(u"token"_s);
        // Signing out needs a token that can be sent. The 1,025 characters are refused but still
        // signed out, while the empty token and the number 7 offer nothing to send.
        const bool signsOut = minted.isString() && !minted.toString().isEmpty();
        QCOMPARE(h.fake.requestCount(signOutPath), signsOut ? 1 : 0);
        if (signsOut)
            QCOMPARE(h.fake.requests(signOutPath).first().header("Authorization"), "Bearer " + minted.toString().toUtf8());
        // The failed exchange does not end the approval, so the poller asks for the status once
        // more.
        QVERIFY(h.poll());
    }

    void signInSucceeds_data()
    {
        QTest::addColumn<bool>("overPaired");
        QTest::newRow("first sign-in") << false;
        QTest::newRow("over a paired session") << true;
    }

    // Covers the whole way from the start to the pairing that follows. Over a paired session it
    // also checks that nothing of the earlier store ends up in the new one.
    void signInSucceeds()
    {
        QFETCH(bool, overPaired);
        Harness h;
        h.scriptApprovals();
        h.signInStatus = u"approved"_s;
        if (overPaired)
            QVERIFY(h.startConnected());
        else
            h.make();
        NativeAccount& account = *h.account;
        QSignalSpy messages(&account, &NativeAccount::messageChanged);
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        // The start of pairing is the last step, so the save and the activation are already done
        // when it arrives.
        QVERIFY(h.fake.waitForRequests(pairingStartPath));
        QTRY_COMPARE(account.phase(), Phase::pairingWith(pairingId));

        const std::optional<NativeSession> saved = h.saved();
        QVERIFY(saved);
        QCOMPARE(saved->token, newToken);
        QCOMPARE(saved->userId, userId);
        // Time moves only when the test moves it, so the expiry can be compared to the
        // millisecond.
        QCOMPARE(saved->expiresAt.toMSecsSinceEpoch(), h.now() + day);
        // The new session starts without a store. A scope or shop copied from the earlier session
        // would tie the new user to the old store.
        QVERIFY(!saved->scope && !saved->shopDomain && !saved->email);
        // The user asked for this sign-in, so the keyring call has to be marked as user-initiated.
        QCOMPARE(lastCall(*h.vault, Op::Save)->userInitiated, true);
        QCOMPARE(h.activations, 1);
        QVERIFY(messagesInclude(messages, texts::accountPairAStore));
        QVERIFY(!account.cached());
        if (overPaired) {
            // The earlier session's cache slot is still there but emptied, so the old store's data
            // cannot show up under the new sign-in.
            const std::optional<NativeCacheSlot> slot = slotOf(*h.cacheOf(h.session()));
            QVERIFY(slot && !slot->state);
        }

        // Pairing follows by itself, once, with the new session.
        QCOMPARE(h.fake.requestCount(pairingStartPath), 1);
        QCOMPARE(h.fake.requests(pairingStartPath).first().header("Authorization"), "Bearer " + newToken.toUtf8());
        // The first page is the sign-in and the second the pairing, whose address carries no shop
        // because the new session knows none.
        QCOMPARE(h.opened.size(), 2);
        QCOMPARE(h.opened.first().toString(QUrl::FullyEncoded), signInPage(h));
        QCOMPARE(h.opened.last().toString(QUrl::FullyEncoded), h.fake.origin() + u"/native/connect?id="_s + pairingId);
    }

    // ---- A refused save -----------------------------------------------------------------------

    void refusedSave_data()
    {
        // meanwhile names what overtakes the sign-out of the token that could not be saved; it is
        // empty when nothing does.
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<QString>("meanwhile");

        QTest::newRow("no earlier session") << false << QString();
        QTest::newRow("earlier paired session") << true << QString();
        QTest::newRow("sign-out slow, cancelled meanwhile") << false << u"cancel"_s;
        QTest::newRow("sign-out slow, asleep meanwhile") << false << u"suspend"_s;
    }

    void refusedSave()
    {
        QFETCH(bool, earlier);
        QFETCH(QString, meanwhile);
        Harness h;
        h.scriptApprovals();
        h.signInStatus = u"approved"_s;
        if (earlier)
            QVERIFY(h.startConnected());
        else
            h.make();
        NativeAccount& account = *h.account;
        // Set after startConnected(), so the earlier session is already in place and only the save
        // of the new one is refused.
        h.vault->failWithStatus(Op::Save, keyringStatus::dismissed);
        // The slow sign-out reply leaves time to cancel or suspend while the request is still
        // under way.
        if (!meanwhile.isEmpty())
            h.fake.enqueue(signOutPath, Reply::json(QJsonValue::Null).delayed(300));
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        QVERIFY(h.fake.waitForRequests(signOutPath));
        // From here on a save would succeed, so a second attempt by the account would show in the
        // count of saves and in the vault.
        h.vault->clearFailure(Op::Save);
        if (meanwhile == u"cancel")
            account.cancelApproval();
        else if (meanwhile == u"suspend")
            account.suspend();
        // Neither a cancel nor a suspend may cut the sign-out short: the account stays busy until
        // the service has answered.
        QVERIFY(account.busy());

        QTRY_VERIFY(!account.busy());
        const QList<FakeService::Request> signOuts = h.fake.requests(signOutPath);
        QCOMPARE(signOuts.size(), 1);
        QCOMPARE(signOuts.first().header("Authorization"), "Bearer " + newToken.toUtf8());
        // "Answered" and not "aborted" shows that the unsaved token was really given back.
        QCOMPARE(signOuts.first().outcome, Outcome::answered);
        QCOMPARE(account.message(), texts::failureKeychain);
        QVERIFY(!account.isApproving());
        QCOMPARE(userCallsOf(*h.vault, Op::Save), 1);
        if (earlier) {
            // The earlier store connects again, with its own token.
            QVERIFY(h.fake.waitForRequests(sessionPath, 2));
            QCOMPARE(h.fake.requests(sessionPath).last().header("Authorization"), "Bearer " + token.toUtf8());
            // Reconnecting must not wipe the keychain message, which is the only sign of why the
            // new sign-in did not last.
            QCOMPARE(account.message(), texts::failureKeychain);
            QCOMPARE(h.saved()->token, token);
        } else {
            QCOMPARE(account.phase(), Phase::signedOut);
            QVERIFY(!account.signedIn() && !h.vault->contains(h.origin()));
        }
        // The approval ended with the refused save, so the status request that led to the exchange
        // remains the only one.
        h.advance(h.timing.approvalIntervalMs);
        QCOMPARE(h.fake.requestCount(statusPath), 1);
    }

    // ---- A cancelled exchange -----------------------------------------------------------------

    void cancelledExchangeChangesNothing()
    {
        Harness h;
        h.scriptApprovals();
        h.signInStatus = u"approved"_s;
        // The delay holds the reply back, so the cancel meets an exchange that is still under way
        // and no token has arrived yet.
        h.fake.enqueue(exchangePath, Reply::json(exchangeReply(isoTime(accounttest::start + day))).delayed(5'000));
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        QVERIFY(h.fake.waitForRequests(exchangePath));
        QVERIFY(account.busy());

        account.cancelApproval();
        // The account stays busy until the aborted exchange has wound down, so the end state is
        // read only after that.
        QTRY_VERIFY(!account.busy());
        QCOMPARE(account.message(), texts::accountSignedOut);
        QCOMPARE(account.phase(), Phase::signedOut);
        QTRY_COMPARE(h.fake.requests(exchangePath).first().outcome, Outcome::aborted);
        // callsOf() has to be 0: the session may not touch the vault, not even to be removed again
        // afterwards.
        QCOMPARE(callsOf(*h.vault, Op::Save), 0);
        QCOMPARE(h.activations, 0);
    }

    // The exchange's reply has reached this computer, whole, when the sign-in is overtaken: the
    // token it carries must not stay alive on the service. An approval that goes on afterwards
    // signs in as usual.
    void overtakenAsTheReplyArrives_data()
    {
        QTest::addColumn<bool>("asleep");
        QTest::newRow("cancelled") << false;
        QTest::newRow("asleep") << true;
    }

    void overtakenAsTheReplyArrives()
    {
        QFETCH(bool, asleep);
        Harness h;
        h.scriptApprovals();
        h.signInStatus = u"approved"_s;
        NativeAccount& account = h.make();
        // The context object of the connection below. It is destroyed before h, which disconnects
        // the lambda before the account and the transport it works on go away.
        QObject arrival;
        bool overtaken = false;
        connect(&h.transport.lock()->manager(), &QNetworkAccessManager::finished, &arrival, [&](QNetworkReply* reply) {
            // The manager reports every finished request. Only the first exchange reply is
            // overtaken, so the second exchange after the wake can run through.
            if (overtaken || reply->url().path() != exchangePath)
                return;
            overtaken = true;
            // QVERIFY inside the lambda returns from the lambda alone. The flag is set before it,
            // so a failure here is reported without a timeout further down.
            QVERIFY(account.busy());
            if (asleep)
                account.suspend();
            else
                account.cancelApproval();
        });
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        QTRY_VERIFY(overtaken);
        QTRY_VERIFY(!account.busy());

        const QList<FakeService::Request> signOuts = h.fake.requests(signOutPath);
        QCOMPARE(signOuts.size(), 1);
        QCOMPARE(signOuts.first().header("Authorization"), "Bearer " + newToken.toUtf8());
        QVERIFY(!account.signedIn());
        QCOMPARE(callsOf(*h.vault, Op::Save), 0);
        QCOMPARE(h.activations, 0);
        // A cancel gives up the approval, while sleep only interrupts it: the request stays open
        // and can be polled again after the wake.
        QCOMPARE(account.phase(), asleep ? Phase::browserApproval : Phase::signedOut);
        QCOMPARE(account.message(), asleep ? texts::accountWaitingForBrowser : texts::accountSignedOut);
        if (!asleep)
            return;

        // On wake the open request is polled again, and its second exchange signs in.
        account.resume();
        QVERIFY(h.poll());
        QVERIFY(h.fake.waitForRequests(pairingStartPath));
        QTRY_COMPARE(account.phase(), Phase::pairingWith(pairingId));
        QCOMPARE(h.fake.requestCount(exchangePath), 2);
        QCOMPARE(h.saved()->token, newToken);
        // Still the one sign-out from before: the token of the second exchange is in use and must
        // stay valid.
        QCOMPARE(h.fake.requestCount(signOutPath), 1);
    }

    // Here sleep comes before the reply does, so the exchange is aborted and asked for again, with
    // no token to give back.
    void exchangeCutBySleepIsAskedAgain()
    {
        Harness h;
        h.scriptApprovals();
        h.signInStatus = u"approved"_s;
        // Only the first exchange is slow; the second gets the scripted reply at once.
        h.fake.enqueue(exchangePath, Reply::json(exchangeReply(isoTime(accounttest::start + day))).delayed(5'000));
        NativeAccount& account = h.make();
        QVERIFY(awaitTask(account.beginSignIn()).done);
        QVERIFY(h.poll());
        QVERIFY(h.fake.waitForRequests(exchangePath));

        account.suspend();
        QCOMPARE(account.phase(), Phase::browserApproval);
        // resume() follows immediately, while the aborted exchange may still be winding down, so
        // the two must not get in each other's way.
        account.resume();
        QTRY_VERIFY(!account.busy());
        QCOMPARE(account.message(), texts::accountWaitingForBrowser);
        QTRY_COMPARE(h.fake.requests(exchangePath).first().outcome, Outcome::aborted);

        QVERIFY(h.poll());
        QVERIFY(h.fake.waitForRequests(pairingStartPath));
        QTRY_COMPARE(account.phase(), Phase::pairingWith(pairingId));
        QCOMPARE(h.fake.requestCount(exchangePath), 2);
        // Two exchanges but one save and one start of pairing: the aborted attempt leaves no trace
        // in the vault or on the service's pairing side.
        QCOMPARE(callsOf(*h.vault, Op::Save), 1);
        QCOMPARE(h.fake.requestCount(pairingStartPath), 1);
    }
};

// Runs on an event loop without a GUI, which the delayed replies and the QTRY checks depend on.
QTEST_GUILESS_MAIN(AccountSignIn)
#include "tst_account_sign_in.moc"
