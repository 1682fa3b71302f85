/*
 * Checks how a store follows its account. In most tests a fake account is put into some state,
 * announce() queues a notice, and turn() delivers it, so a store that has not had its turn still
 * holds the old state. Orders take another path: deliver() hands them over without a turn. One
 * test covers a preview store with no account, and the last one the store that builds its own
 * native account.
 */
#include "store_rig.h"

#include "account/native_account.h"
#include "model/texts.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace trelbo;
using namespace trelbo::storetest;
using namespace Qt::StringLiterals;

// Lets the enum travel in a QVariant, which is how a data row carries it from addColumn() to
// QFETCH.
Q_DECLARE_METATYPE(trelbo::AccountLink::Phase::Kind)

class StoreAccountTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aNoticeRendersOnTheNextTurn()
    {
        Rig rig;
        rig.account.setSignedIn(true);
        QSignalSpy snapshots(rig.store.get(), &Store::snapshotChanged);

        // The notice goes out before the state is stored, within one call of the account's.
        rig.account.announce();
        // Rendering inside announce() would miss this state, because it is stored after the notice
        // went out.
        rig.account.setCached(day(10, 4, 100));
        QCOMPARE(snapshots.size(), 0);
        QVERIFY(!rig.store->snapshot());

        turn();
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(rig.store->snapshot()->count, 4);
        QCOMPARE(rig.store->snapshot()->total, 100.0);

        // One render per notice.
        rig.account.announce();
        rig.account.announce();
        turn();
        // One render from before plus one for each of the two notices: they are not merged, though
        // a single turn delivers both.
        QCOMPARE(snapshots.size(), 3);
    }

    void leavingTheSignedInStateClearsAlerts_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<AccountLink::Phase::Kind>("phase");
        QTest::addColumn<bool>("clears");

        QTest::newRow("signed out") << false << AccountLink::Phase::signedOut << true;
        // Still signed in, yet the alerts go: the phase alone is enough to clear them.
        QTest::newRow("needs approval") << true << AccountLink::Phase::needsApproval << true;
        QTest::newRow("offline") << true << AccountLink::Phase::offline << false;
    }

    void leavingTheSignedInStateClearsAlerts()
    {
        QFETCH(bool, signedIn);
        QFETCH(AccountLink::Phase::Kind, phase);
        QFETCH(bool, clears);

        Rig rig;
        rig.connect(day(10, 4, 100));
        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        rig.account.deliver(liveOrder(u"b"_s, 25), 12);
        rig.store->testAlert();
        // Taken once the sound of A has reached the output, so the "stop" expected below can only
        // come from the change of phase.
        const QStringList output = rig.output();

        rig.account.setSignedIn(signedIn);
        rig.account.setPhase(phase);
        rig.account.announce();
        turn();
        if (clears) {
            QVERIFY(!rig.store->activeAlert());
            QVERIFY(!rig.store->hasPendingTest());
            QCOMPARE(rig.store->testCount(), 0);
            QCOMPARE(rig.store->testTotal(), 0.0);
            QCOMPARE(rig.output(), output + QStringList{u"stop"_s});
            // B and the test were waiting behind A. A minute is ample for both to appear if the
            // queue had survived.
            rig.scheduler.advance(60s);
            QVERIFY(!rig.store->activeAlert());
        } else {
            QCOMPARE(rig.shown(), u"a"_s);
            QVERIFY(rig.store->hasPendingTest());
            QCOMPARE(rig.store->testCount(), 1);
            QCOMPARE(rig.output(), output);
            rig.advanceHearing(60s);
            // A, B and the test each play in turn. At 3.05 s an alert with 0.5 s between them, the
            // third ends after 10.15 s, well within the minute.
            QCOMPARE(rig.plays(), 3);
        }
    }

    // The account is never signed in here, so a notice that changes just the message must still
    // end the test alert and the sound preview.
    void anyNoticeWhileSignedOutStopsSound()
    {
        Rig rig;
        rig.store->testAlert();
        rig.sounds->preview();
        QVERIFY(rig.soundSettled());
        QVERIFY(rig.sounds->previewing());

        rig.account.setMessage(u"Sign in to connect your store."_s);
        rig.account.announce();
        turn();
        QVERIFY(!rig.store->activeAlert());
        QCOMPARE(rig.store->testCount(), 0);
        QVERIFY(!rig.sounds->previewing());
        QCOMPARE(rig.log->calls.last(), u"stop"_s);
    }

    void aDestroyedStoreIgnoresTheAccount()
    {
        Rig rig;
        QVERIFY(rig.account.onAlert());
        rig.account.announce();
        // The notice is already queued when its receiver goes; the next turn must not reach the
        // destroyed store.
        rig.store.reset();
        turn();
        rig.account.deliver(liveOrder(u"a"_s, 25), 11);
        QCOMPARE(rig.plays(), 0);
    }

    void startRefreshAndSuspendReachTheAccount()
    {
        Rig rig;
        QCOMPARE(rig.store->account(), &rig.account);
        QVERIFY(!rig.store->canRefresh());
        rig.account.setSignedIn(true);
        QVERIFY(rig.store->canRefresh());
        rig.store->start();
        rig.store->refresh();
        rig.store->suspend();
        // refresh() reaches the account as "resume".
        QCOMPARE(rig.account.calls, (QStringList{u"start"_s, u"resume"_s, u"suspend"_s}));
    }

    void aPreferenceChangeIsTheStoresChange()
    {
        Rig rig;
        QSignalSpy changed(rig.store.get(), &Store::changed);
        rig.preferences.setOrderIcon(OrderIcon::box);
        QVERIFY(changed.size() >= 1);
        QCOMPARE(rig.store->orderIcon(), symbol(OrderIcon::box).toString());
    }

    void theSampleDay()
    {
        Rig rig;
        rig.store->usePreviewSample();
        QVERIFY(!rig.store->snapshot());

        // Built with null for both account and sounds: sounds() still returns a controller, one
        // that refuses playback.
        Store preview(&rig.preferences, true, nullptr, nullptr, rig.scheduler);
        QVERIFY(!preview.account());
        QVERIFY(!preview.sounds().allowsPlayback());
        QVERIFY(!preview.canRefresh());
        preview.usePreviewSample();
        QCOMPARE(preview.snapshot()->shopName, u"Sample store"_s);
        QCOMPARE(preview.countText(), u"6"_s);
        QCOMPARE(preview.totalShort(), shortMoney(2068.4, u"EUR"));
        QCOMPARE(preview.trafficNote(), std::optional(u"Traffic stats not loaded yet"_s));
    }

    void theProgramsOwnAccount()
    {
        Store store;
        AccountLink* link = store.account();
        QVERIFY(link);
        QCOMPARE(link->parent(), &store);
        QCOMPARE(link->phase(), AccountLink::Phase::unavailable);
        QCOMPARE(link->message(), texts::failureConfiguration.toString());
        auto* native = qobject_cast<NativeAccount*>(link);
        QVERIFY(native);
        QVERIFY(native->onAlert());
        // Not started: the upkeep timer is armed only by start().
        QVERIFY(native->findChildren<QTimer*>().isEmpty());

        QSignalSpy changed(&store, &Store::changed);
        native->setMessage(u"Something new"_s);
        QCOMPARE(changed.size(), 0);
        // The new message reaches the store's listeners on the next turn, not within the setter.
        turn();
        QVERIFY(!changed.isEmpty());
    }
};

QTEST_MAIN(StoreAccountTest)
#include "tst_store_account.moc"
