/*
 * Drives an account through sign-out and deletion against a fake service and a fake vault, and
 * checks what is left on both sides. The usual path is to script the service's replies, plant a
 * saved session, make and start the account, run one action to its end, and then compare phase,
 * message, vault content and received requests. Replies and planted sessions come before the
 * start, because starting loads from the vault and may already send requests. Each test builds its
 * own harness, so no state passes from one to the next.
 */
#include "account_harness.h"

#include "model/texts.h"
#include "platform/file_io.h"
#include "service/keyring_status.h"
#include "service/native_cache_slot.h"
#include "support/await_task.h"
#include "support/file_checks.h"

#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test of its own, except that a name ending in _data supplies
// the rows for the slot it is named after.
class AccountSignOut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Sign-out -------------------------------------------------------------------------------

    void withoutSessionOnlyTheLocalPart()
    {
        // Nothing is planted, so there is no token to sign out with and the service must not be
        // contacted. The vault is still asked for one removal.
        Harness h;
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.signOut()).done);
        QCOMPARE(account.phase(), Phase::signedOut);
        QCOMPARE(account.message(), texts::accountSignedOut);
        QVERIFY(!account.busy());
        QCOMPARE(callsOf(*h.vault, Op::Remove), 1);
        QCOMPARE(h.fake.requestCount(signOutPath), 0);
    }

    void connectedSignsOutHereThenTellsTheService()
    {
        Harness h;
        QVERIFY(h.startConnected());
        NativeAccount& account = *h.account;
        QVERIFY(account.cached());
        std::optional<bool> savedWhenTold;
        // The vault is sampled at the moment the request arrives, which a check after the sign-out
        // could not reconstruct. The optional stays empty if no request comes, so the final
        // comparison with false proves both that the service was told and that the saved session
        // had gone by then.
        connect(&h.fake, &FakeService::requestReceived, this, [&](const FakeService::Request& request) {
            if (request.path == signOutPath)
                savedWhenTold = h.vault->contains(h.origin());
        });

        TaskOutcome<void> outcome;
        // The task is started without waiting for its end, so that busy can be seen while it is
        // under way.
        auto running = captureOutcome(account.signOut(), &outcome);
        QVERIFY(account.busy());
        QVERIFY(waitForOutcome(outcome));
        QVERIFY(!account.busy());
        QCOMPARE(account.phase(), Phase::signedOut);
        QCOMPARE(account.message(), texts::accountSignedOut);
        QVERIFY(!account.signedIn() && !account.cached());

        FakeSocket* socket = h.fake.sockets().first();
        // The disconnect reaches the fake's end through the event loop, so it is awaited before
        // the close code is read.
        QVERIFY(socket->waitForDisconnected());
        QCOMPARE(socket->clientCloseCode(), std::optional<quint16>(1001));
        // The removal must be the last vault call, so a save that followed it and brought the
        // session back would fail here.
        QCOMPARE(h.vault->calls().last().op, Op::Remove);
        QCOMPARE(h.vault->calls().last().userInitiated, true);
        const std::optional<NativeCacheSlot> slot =
            NativeCacheSlot::decode(bytesOf(h.cacheOf(h.session())->filePath()));
        // The cache file has to remain a decodable slot with its state emptied; a file that no
        // longer decodes fails as well.
        QVERIFY(slot && !slot->state);

        QCOMPARE(h.fake.requestCount(signOutPath), 1);
        const FakeService::Request told = h.fake.requests(signOutPath).first();
        QCOMPARE(told.method, "POST");
        QCOMPARE(told.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(told.json, std::optional<QJsonValue>(QJsonObject()));
        QCOMPARE(savedWhenTold, std::optional(false));
    }

    void signOutWithoutNetworkStillEnds()
    {
        Harness h;
        // Qt sends a request again once when its connection closes without an answer.
        h.fake.enqueue(signOutPath, Reply::close());
        h.fake.enqueue(signOutPath, Reply::close());
        h.plant(h.session(false));
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.signOut()).done);
        // Two closing replies are queued, but whether the second is used depends on the resend, so
        // the count is only bounded from below.
        QVERIFY(h.fake.requestCount(signOutPath) >= 1);
        QCOMPARE(account.phase(), Phase::signedOut);
        QCOMPARE(account.message(), texts::accountSignedOut);
        QVERIFY(!account.busy());
    }

    // A removal the keyring refuses still ends the session here, but leaves a pending state that
    // outlasts a resume. Only a sign-out whose removal succeeds clears it.
    void refusedRemovalBlocksUntilASecondSignOut()
    {
        Harness h;
        h.answerSessionChecks();
        h.plant(h.session());
        h.vault->failWithStatus(Op::Remove, keyringStatus::dismissed);
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.signOut()).done);
        QCOMPARE(account.phase(), Phase::signedOut);
        QVERIFY(account.needsKeychainRemoval());
        QCOMPARE(account.message(), texts::accountKeyringRemoval);
        QVERIFY(!account.signedIn());

        // Resuming must not replace the request to remove the keyring entry with another message.
        account.resume();
        QCOMPARE(account.message(), texts::accountKeyringRemoval);

        h.vault->clearFailure(Op::Remove);
        // The account is no longer signed in at this point, yet signing out again has to retry the
        // removal.
        QVERIFY(awaitTask(account.signOut()).done);
        QVERIFY(!account.needsKeychainRemoval());
        QCOMPARE(account.message(), texts::accountSignedOut);
        QVERIFY(!h.vault->contains(h.origin()));
    }

    // A 403 drops the store access and purges its saved alerts before the session is kept without
    // its store. A sign-out accepted during that purge ends the session here and on the service.
    void signOutDuringThePurgeAfterADenial()
    {
        Harness h;
        const NativeSession session = h.session();
        h.plant(session);
        QVERIFY(h.plantCache(session));
        // The session check is answered once the cycle has read the cache, and from then on the
        // purge waits for the file's lock while the test holds it.
        FileLock lock;
        h.fake.route(sessionPath, [&](const FakeService::Request&) {
            // The denial is given only once the lock is held. If the lock cannot be taken the
            // reply is 500, so the test does not go on with a purge that nothing holds up.
            if (lock.acquire(h.cacheOf(session)->lockPath()) != 0)
                return Reply::withStatus(500);
            return Reply::withStatus(403);
        });
        NativeAccount& account = h.make();
        account.start();
        // The access is dropped before the purge ends, so this turns true while the lock still
        // blocks the purge.
        QTRY_VERIFY(!account.signedIn());

        TaskOutcome<void> signingOut;
        auto running = captureOutcome(account.signOut(), &signingOut);
        // Releasing only after the sign-out has begun makes the two overlap; the other way round,
        // the purge could finish first.
        lock.release();
        QVERIFY(waitForOutcome(signingOut));

        QCOMPARE(account.phase(), Phase::signedOut);
        QCOMPARE(account.message(), texts::accountSignedOut);
        QVERIFY(!account.signedIn() && !h.vault->contains(h.origin()));
        const QList<FakeService::Request> signOuts = h.fake.requests(signOutPath);
        QCOMPARE(signOuts.size(), 1);
        // The token must survive the denial, since the sign-out still needs it although signedIn
        // is already false.
        QCOMPARE(signOuts.first().header("Authorization"), "Bearer " + token.toUtf8());
        const std::optional<NativeCacheSlot> slot = slotOf(*h.cacheOf(session));
        QVERIFY(slot && !slot->state);
    }

    // ---- Deletion -------------------------------------------------------------------------------

    void deletion_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("apple");
        QTest::addColumn<QString>("message");

        // The typed parameter lets the rows pass bare braces of key and value pairs.
        const auto json = [](QJsonObject object) { return Reply::json(object); };
        const QString failed = texts::accountDeletionFailed.toString();
        QTest::newRow("deleted, Apple by hand")
            << json({{u"success"_s, true}, {u"appleManualRevocation"_s, true}}) << true << true
            << texts::accountDeletedAppleRevocation.toString();
        QTest::newRow("deleted") << json({{u"success"_s, true}, {u"appleManualRevocation"_s, false}}) << true
                                 << false << texts::accountDeleted.toString();
        QTest::newRow("other keys ignored")
            << json({{u"success"_s, true}, {u"appleManualRevocation"_s, false}, {u"at"_s, 3}}) << true << false
            << texts::accountDeleted.toString();
        QTest::newRow("not successful") << json({{u"success"_s, false}, {u"appleManualRevocation"_s, true}})
                                        << false << false << failed;
        // Success alone does not count as a deletion: the Apple flag must be present and, as the
        // next row shows, a real boolean, so 1 is refused.
        QTest::newRow("without Apple flag") << json({{u"success"_s, true}}) << false << false << failed;
        QTest::newRow("flag of another type")
            << json({{u"success"_s, true}, {u"appleManualRevocation"_s, 1}}) << false << false << failed;
        QTest::newRow("null") << Reply::json(QJsonValue::Null) << false << false << failed;
        QTest::newRow("401") << Reply::withStatus(401) << false << false << failed;
        QTest::newRow("500") << Reply::withStatus(500) << false << false << failed;
        QTest::newRow("no answer") << Reply::close() << false << false << failed;
    }

    // A deletion takes effect here only when the reply confirms it. The row "deleted" expects one
    // counted deletion, phase signedOut and an empty vault; the row "500" expects none, phase
    // signedIn and the session still saved.
    void deletion()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, deleted);
        QFETCH(bool, apple);
        QFETCH(QString, message);
        Harness h;
        h.fake.enqueue(deletePath, reply);
        h.plant(h.session(false));
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.deleteAccount()).done);

        // value(0) yields a default request when none arrived, so the test fails at the comparison
        // below instead of reading past the list.
        const FakeService::Request request = h.fake.requests(deletePath).value(0);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.body, "{\"confirm\":true}");
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(account.message(), message);
        QCOMPARE(account.needsAppleRevocation(), apple);
        QCOMPARE(h.deletions, deleted ? 1 : 0);
        QCOMPARE(account.signedIn(), !deleted);
        QCOMPARE(account.phase(), deleted ? Phase::signedOut : Phase::signedIn);
        QCOMPARE(h.vault->contains(h.origin()), !deleted);
        QVERIFY(!account.busy());
    }

    // The same reply gives the Apple sentence in the table above. With a refused removal as well,
    // the keyring sentence takes the single message, while needsAppleRevocation still reports the
    // other task.
    void confirmedDeletionKeepsTheKeyringSentence()
    {
        Harness h;
        h.fake.enqueue(deletePath, Reply::json(QJsonObject{{u"success"_s, true}, {u"appleManualRevocation"_s, true}}));
        h.plant(h.session(false));
        h.vault->failWithStatus(Op::Remove, keyringStatus::locked);
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.deleteAccount()).done);
        QCOMPARE(h.deletions, 1);
        QVERIFY(account.needsAppleRevocation());
        QVERIFY(account.needsKeychainRemoval());
        QCOMPARE(account.message(), texts::accountKeyringRemoval);
    }

    void actionsReturnAtOnceWhileBusyOrWithoutSession()
    {
        Harness h;
        NativeAccount& account = h.make();
        account.start();
        QVERIFY(awaitTask(account.deleteAccount()).done);
        QCOMPARE(h.fake.requestCount(deletePath), 0);

        account.setBusy(true);
        QVERIFY(awaitTask(account.signOut()).done);
        // When not busy, a sign-out without a session does call the vault, so the unchanged count
        // shows that the busy state stopped it.
        QCOMPARE(h.vault->calls().size(), 1); // the start's load only
        // The call that returned early must not clear a busy state it did not set.
        QVERIFY(account.busy());
    }
};

// The guiless main provides a QCoreApplication, whose event loop the awaited tasks and the fake
// service need, without requiring a display.
QTEST_GUILESS_MAIN(AccountSignOut)
#include "tst_account_sign_out.moc"
