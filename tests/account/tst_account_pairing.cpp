/*
 * Pairs a signed-in account with a store against a fake service and a fake keyring, and checks
 * both the account's own state and what reached the service. prepare() brings the account to its
 * starting point; a test then queues the replies it wants, awaits beginPairing(), and calls
 * h.poll() to let the poller's wait run out. The status request is answered "approved", so a claim
 * follows, then the save, the activation and the connection. Replies and keyring failures have to
 * be set up before the step that meets them, because that step runs as soon as the clock or the
 * event loop moves.
 */
#include "account_harness.h"

#include "model/texts.h"
#include "service/keyring_status.h"
#include "support/await_task.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

using Outcome = FakeService::Request::Outcome;

// Data rows hold plain QString columns, so an empty string there stands for "no value" and becomes
// nullopt before it is compared with the account's optional fields.
std::optional<QString> optionalText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// A signed-in account without a store (the default), or a connected paired one, with the fake's
// approvals scripted and the pairing approved.
NativeAccount& prepare(Harness& h, bool paired = false)
{
    // The scripts come first because connecting a paired account already sends a session request
    // that needs an answer.
    h.scriptApprovals();
    h.answerSessionChecks();
    h.pairingStatus = u"approved"_s;
    if (paired) {
        // QVERIFY returns from its function without a value, which does not compile in one that
        // returns a reference, so a failed setup ends the run here.
        if (!h.startConnected())
            qFatal("the paired account did not connect");
        return *h.account;
    }
    // The session goes into the vault before the account is made, so that start() finds it there.
    h.plant(h.session(false));
    NativeAccount& account = h.make();
    account.start();
    return account;
}

} // namespace

// Store pairing on manual time: the start, the claim and what the session keeps of the store.
class AccountPairing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every warning fails: Qt warns when a request is aborted or given an error twice.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }

    // The rows fall into two groups: an unusable reply (301 s, 500) leaves the session as it was
    // and the earlier store reconnects, while 401, 403 and 426 each move the account to a phase of
    // their own.
    void failedStart_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("phase"); // -1: the earlier store reconnects
        QTest::addColumn<QString>("message");

        // Only the lifetime is wrong in this reply, yet it ends with the same message as the 500.
        QTest::newRow("301 s") << Reply::json(startReply(pairingId, 301)) << -1
                               << texts::failureInvalidResponse.toString();
        QTest::newRow("500") << Reply::withStatus(500) << -1 << texts::failureInvalidResponse.toString();
        QTest::newRow("401") << Reply::withStatus(401) << int(Phase::signedOut) << texts::accountSignedOut.toString();
        QTest::newRow("403") << Reply::withStatus(403) << int(Phase::needsApproval) << texts::failureDenied.toString();
        QTest::newRow("426") << Reply::json(QJsonObject{{u"error"_s, u"update_required"_s}}, 426)
                             << int(Phase::updateRequired) << texts::failureUpdateRequired.toString();
    }

    // "Switch store" on a connected account whose pairing cannot start.
    void failedStart()
    {
        QFETCH(Reply, reply);
        QFETCH(int, phase);
        QFETCH(QString, message);
        Harness h;
        NativeAccount& account = prepare(h, true);
        // A queued reply is served once, ahead of the scripted one, so only this start fails.
        h.fake.enqueue(pairingStartPath, reply);
        QVERIFY(awaitTask(account.beginPairing(true)).done);

        // value(0) gives an empty request when none was sent, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(h.fake.requests(pairingStartPath).value(0).header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(account.message(), message);
        // A failed start must leave nothing half open: no code to show, no busy flag that blocks
        // the next try, and no page in the browser.
        QVERIFY(!account.pairingCode() && !account.busy());
        QVERIFY(h.opened.isEmpty());
        if (phase >= 0) {
            // A resume would have shown the connecting phase.
            QCOMPARE(int(account.phase().kind()), phase);
            return;
        }
        // The first session request came from prepare(), so a second one shows that the store is
        // connecting again.
        QVERIFY(h.fake.waitForRequests(sessionPath, 2));
        QVERIFY(account.hasPairedStore());
    }

    // staysOpen tells whether the pairing request outlives the failed claim. Where it does, the
    // claim is made again after the next status reply; a 401 ends the session, and the pairing
    // with it.
    void claimFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("refuseSave");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("message");

        const QString invalid = texts::failureInvalidResponse.toString();
        QTest::newRow("workspace id of 129")
            << Reply::json(claimReply(NativeScope{QString(129, u'w'), u"conn_1"_s})) << false << true << invalid;
        // A shop domain on its own does not make a claim valid.
        QTest::newRow("linked missing") << Reply::json(QJsonObject{{u"shop"_s, u"a.myshopify.com"_s}}) << false
                                        << true << invalid;
        // The service's answer is good here and only the keyring refuses, so the message blames
        // the keychain and the pairing stays open.
        QTest::newRow("save refused") << Reply::json(claimReply(samples::scope())) << true << true
                                      << texts::failureKeychain.toString();
        QTest::newRow("401") << Reply::withStatus(401) << false << false << texts::accountSignedOut.toString();
    }

    void claimFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, refuseSave);
        QFETCH(bool, staysOpen);
        QFETCH(QString, message);
        Harness h;
        NativeAccount& account = prepare(h);
        h.fake.enqueue(claimPath, reply);
        // The vault starts refusing only once the account is signed in, so the refusal meets the
        // save of the claimed store.
        if (refuseSave)
            h.vault->failWithStatus(Op::Save, keyringStatus::locked);
        QVERIFY(awaitTask(account.beginPairing(false)).done);
        QCOMPARE(account.phase(), Phase::pairingWith(pairingId));
        QVERIFY(h.poll(pairingStatusPath));
        QVERIFY(h.fake.waitForRequests(claimPath));
        const auto bearer = "Bearer " + token.toUtf8();
        QCOMPARE(h.fake.requests(pairingStatusPath).first().header("Authorization"), bearer);
        const FakeService::Request claim = h.fake.requests(claimPath).first();
        QCOMPARE(claim.header("Authorization"), bearer);
        // The claim sends the same body as the status request before it, so both refer to the same
        // pairing request.
        QCOMPARE(claim.json, h.fake.requests(pairingStatusPath).first().json);

        if (!staysOpen) {
            QTRY_COMPARE(account.phase(), Phase::signedOut);
            QCOMPARE(account.message(), message);
            // A 401 also removes the stored session, so the refused token is not picked up again.
            QVERIFY(!h.vault->contains(h.origin()));
            return;
        }
        // Asked again one interval later, while the service still reports it approved.
        QVERIFY(h.pollerWaits());
        QCOMPARE(account.message(), message);
        QCOMPARE(account.phase(), Phase::pairingWith(pairingId));
        // The session is still in the vault after the failed claim, only without a scope, which is
        // why saved() can be dereferenced.
        QVERIFY(!account.hasPairedStore() && !h.saved()->scope);
        QCOMPARE(h.activations, 0);
        // With the failure lifted and the queued reply used up, the next approved status leads to
        // a second claim.
        h.vault->clearFailure(Op::Save);
        QVERIFY(h.poll(pairingStatusPath));
        QVERIFY(h.fake.waitForRequests(claimPath, 2));
    }

    // The ticket request comes last in the chain, so once it has arrived the save, the activation
    // and the message can be checked without waiting.
    void claimConnectsTheStore()
    {
        Harness h;
        NativeAccount& account = prepare(h);
        QSignalSpy messages(&account, &NativeAccount::messageChanged);
        QVERIFY(awaitTask(account.beginPairing(false)).done);
        QVERIFY(h.poll(pairingStatusPath));
        QVERIFY(h.fake.waitForRequests(ticketPath));

        const std::optional<NativeSession> saved = h.saved();
        QVERIFY(saved && saved->scope == samples::scope());
        QCOMPARE(saved->token, token);
        QCOMPARE(userCallsOf(*h.vault, Op::Save), 1);
        QCOMPARE(h.activations, 1);
        // Later messages may replace "store connected", so it is looked for among all recorded
        // ones and not in the current message.
        QVERIFY(std::any_of(messages.cbegin(), messages.cend(), [](const QList<QVariant>& arguments) {
            return arguments.first().toString() == texts::accountStoreConnected;
        }));
        QVERIFY(account.hasPairedStore() && !account.isApproving());
        // One session check and one ticket: the claim connects the store once and not a second
        // time.
        QCOMPARE(h.fake.requestCount(sessionPath), 1);
        QCOMPARE(h.fake.requestCount(ticketPath), 1);
    }

    void cancelledClaim_data()
    {
        QTest::addColumn<bool>("switching");
        QTest::newRow("first pairing") << false;
        QTest::newRow("store switch") << true;
    }

    void cancelledClaim()
    {
        QFETCH(bool, switching);
        Harness h;
        NativeAccount& account = prepare(h, switching);
        // The delay keeps the claim unanswered while it is cancelled. Its scope differs from the
        // paired one, so a claim that got through would show in the saved session.
        h.fake.enqueue(claimPath, Reply::json(claimReply(otherScope())).delayed(5'000));
        QVERIFY(awaitTask(account.beginPairing(true)).done);
        QVERIFY(h.poll(pairingStatusPath));
        QVERIFY(h.fake.waitForRequests(claimPath));

        account.cancelApproval();
        QTRY_VERIFY(!account.busy());
        // Cancelling must also abort the request itself; an ignored reply would leave it running.
        QTRY_COMPARE(h.fake.requests(claimPath).first().outcome, Outcome::aborted);
        QCOMPARE(userCallsOf(*h.vault, Op::Save), 0);
        QCOMPARE(h.activations, 0);
        if (!switching) {
            QCOMPARE(account.phase(), Phase::signedIn);
            QCOMPARE(account.message(), texts::accountPairAStore);
            return;
        }
        // The store it was paired with before connects again.
        QVERIFY(h.fake.waitForRequests(sessionPath, 2));
        QCOMPARE(h.saved()->scope, std::optional(samples::scope()));
    }

    // ---- What the session keeps of the store ---------------------------------------------------

    void shop_data()
    {
        // paired, sameScope, shop and hint are the input; the last three columns are expected. A
        // store name is the first label of the domain, so corner-shop.myshopify.com gives
        // "corner-shop".
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("sameScope");
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shopDomain");
        QTest::addColumn<QString>("storeHint");
        QTest::addColumn<QString>("storeName");

        const QString old = u"corner-shop.myshopify.com"_s;
        const QString next = u"new-shop.myshopify.com"_s;
        const QString linked = u"linked-shop.myshopify.com"_s;
        QTest::newRow("valid shop") << true << false << next << QString() << next << next << u"new-shop"_s;
        // A reply without a shop keeps the known domain only if the scope is unchanged. In the
        // next row the scope differs, and keeping the old domain would label the new store with
        // the old one's name.
        QTest::newRow("no shop, same store") << true << true << QString() << QString() << old << QString()
                                             << u"corner-shop"_s;
        QTest::newRow("no shop, another store") << true << false << QString() << QString() << QString() << QString()
                                                << QString();
        // "Linked Shop" is not a domain, so it is dropped and the hint takes its place.
        QTest::newRow("invalid shop, first pairing, hint from a setup link")
            << false << false << u"Linked Shop"_s << linked << linked << linked << u"linked-shop"_s;
        // The hint names the store paired before, so it says nothing about the new scope, and the
        // result is no shop at all.
        QTest::newRow("invalid shop, another store, hint of the old one")
            << true << false << u"Linked Shop"_s << old << QString() << QString() << QString();
    }

    void shop()
    {
        QFETCH(bool, paired);
        QFETCH(bool, sameScope);
        QFETCH(QString, shop);
        QFETCH(QString, hint);
        QFETCH(QString, shopDomain);
        QFETCH(QString, storeHint);
        QFETCH(QString, storeName);
        Harness h;
        NativeAccount& account = prepare(h, paired);
        if (!hint.isEmpty())
            account.setStoreHint(hint);
        const NativeScope scope = sameScope ? samples::scope() : otherScope();
        h.fake.enqueue(claimPath, Reply::json(claimReply(scope, optionalText(shop))));
        QVERIFY(awaitTask(account.beginPairing(false)).done);
        QVERIFY(h.poll(pairingStatusPath));
        // The activation follows the save, so once it is counted the saved session is final.
        QTRY_COMPARE(h.activations, 1);

        const std::optional<NativeSession> saved = h.saved();
        QCOMPARE(saved->scope, std::optional(scope));
        QCOMPARE(saved->shopDomain, optionalText(shopDomain));
        QCOMPARE(account.storeHint(), optionalText(storeHint));
        QCOMPARE(account.knownStoreName(), optionalText(storeName));
    }
};

// No GUI is needed, since pages to open are recorded in h.opened. The include below it supplies
// the moc code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(AccountPairing)
#include "tst_account_pairing.moc"
