/*
 * Checks how the setup guide works out its step and its tested flag from the account's state and
 * three saved values, and when a test alert counts. SetupRig joins a fake account, a store, saved
 * defaults and a clock moved by hand; make() builds the guide and has to come first. After that
 * change() moves the account on, with its effect in at once, while a bare apply() needs a turn().
 * A test alert goes through the store's queue, and when it ends the key it was asked for is saved
 * as tested. Saved keys count while they equal the paired key, so pairing another store makes old
 * progress lapse by itself.
 */
#include "setup_rig.h"

#include <QJsonValue>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::setuptest;
using namespace Qt::StringLiterals;

// Both types are used as test data columns. The macros must stand outside any namespace.
Q_DECLARE_METATYPE(trelbo::SetupStep)
Q_DECLARE_METATYPE(trelbo::setuptest::AccountState)

namespace {

// The key of the paired store. Saved progress is compared with it, so key-0 and key-2 below stand
// for other stores.
const QString key = u"key-1"_s;

// A guide on the live step: signed in, paired and connected, never tested.
SetupRig& live(SetupRig& rig)
{
    // Hands the same rig back, so that a test can reach the guide in one expression as
    // live(rig).setup.
    rig.make(paired(Phase::connected, key));
    return rig;
}

// A name that was not saved gives nullopt, which keeps "nothing recorded" apart from a recorded
// text.
std::optional<QString> stored(const UserDefaults& defaults, QStringView name)
{
    return defaults.string(name);
}

} // namespace

class OnboardingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The five steps are 0 to 4. The values just outside, -1 and 5, give nothing instead of being
    // clamped to the nearest step.
    void stepsFromRawValues()
    {
        QCOMPARE(setupStepFromRaw(0), SetupStep::welcome);
        QCOMPARE(setupStepFromRaw(4), SetupStep::complete);
        QCOMPARE(setupStepFromRaw(-1), std::nullopt);
        QCOMPARE(setupStepFromRaw(5), std::nullopt);
    }

    // The order of the rules shows in the rows: without an account only the started flag matters;
    // an open browser approval or pairing request decides the step next; then comes sign-in, then
    // the store, and last the finished key. The tested flag is worked out apart from the step.
    void stepFromAccountAndProgress_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<QJsonValue>("started");
        QTest::addColumn<QJsonValue>("testedScope");
        QTest::addColumn<QJsonValue>("finishedScope");
        QTest::addColumn<SetupStep>("step");
        QTest::addColumn<bool>("tested");

        // JSON's mark for no value: the row has nothing saved under that name.
        const QJsonValue none(QJsonValue::Undefined);
        const AccountState connected = paired(Phase::connected, key);
        AccountState approving = signedOut();
        approving.phase = Phase::browserApproval;
        // The account still has its key here, so this state would be live or complete if the open
        // request did not come first.
        AccountState pairing = paired(Phase::pairingWith(u"REQ-42"_s), key);

        QTest::newRow("first start") << true << signedOut() << none << none << none << SetupStep::welcome << false;
        QTest::newRow("started, signed out") << true << signedOut() << QJsonValue(true) << none << none
                                             << SetupStep::signIn << false;
        // A saved session counts as started.
        QTest::newRow("saved session, no store") << true << signedInNoStore() << none << none << none
                                                 << SetupStep::connect << false;
        // A paired account with nothing saved lands on the live step: neither the welcome page nor
        // sign-in is gone through again.
        QTest::newRow("saved session, paired") << true << connected << none << none << none << SetupStep::live << false;
        QTest::newRow("saved session, finished") << true << connected << none << QJsonValue(key) << QJsonValue(key)
                                                 << SetupStep::complete << true;
        // Finished holds key-1 and tested holds nothing, so the guide is complete yet not tested.
        // Finishing does not imply a test.
        QTest::newRow("offline keeps the step") << true << paired(Phase::offline, key) << none << none
                                                << QJsonValue(key) << SetupStep::complete << false;
        // The saved flag says not started, yet the step is sign-in: an approval already under way
        // outranks it.
        QTest::newRow("approval before started") << true << approving << QJsonValue(false) << none << none
                                                 << SetupStep::signIn << false;
        // Both saved keys match the account's, but the open request hides them: the step goes back
        // to connect and tested reads false.
        QTest::newRow("pairing code over a live state") << true << pairing << QJsonValue(true) << QJsonValue(key)
                                                        << QJsonValue(key) << SetupStep::connect << false;
        // Saved key-0 against paired key-1: both records belong to another store, so the guide is
        // live and untested again.
        QTest::newRow("another store paired") << true << connected << none << QJsonValue(u"key-0"_s)
                                              << QJsonValue(u"key-0"_s) << SetupStep::live << false;
        // The two keys are judged one by one. Tested is key-1 and counts; finished is key-0 and
        // does not.
        QTest::newRow("tested, not finished") << true << connected << none << QJsonValue(key)
                                              << QJsonValue(u"key-0"_s) << SetupStep::live << true;
        // The text "true" is not the boolean true, so the flag reads as not set and the guide
        // stays on welcome.
        QTest::newRow("started as text") << true << signedOut() << QJsonValue(u"true"_s) << none << none
                                         << SetupStep::welcome << false;
        // A boolean and a number where keys belong match no key, so they read as no progress and
        // do not fail.
        QTest::newRow("scopes of other types") << true << connected << none << QJsonValue(true) << QJsonValue(1)
                                               << SetupStep::live << false;
        // Without an account the matching keys are passed over, since there is no paired store to
        // hold them against.
        QTest::newRow("no account") << false << signedOut() << none << QJsonValue(key) << QJsonValue(key)
                                    << SetupStep::welcome << false;
        QTest::newRow("no account, started") << false << signedOut() << QJsonValue(true) << QJsonValue(key)
                                             << QJsonValue(key) << SetupStep::signIn << false;
    }

    void stepFromAccountAndProgress()
    {
        QFETCH(bool, withAccount);
        QFETCH(AccountState, state);
        QFETCH(QJsonValue, started);
        QFETCH(QJsonValue, testedScope);
        QFETCH(QJsonValue, finishedScope);
        QFETCH(SetupStep, step);
        QFETCH(bool, tested);

        // A store made without an account is a preview store.
        SetupRig rig(withAccount ? storetest::Rig::Kind::withAccount : storetest::Rig::Kind::preview);
        QCOMPARE(rig.store.account() != nullptr, withAccount);
        // Saved before make(), so the guide finds the values when it is built and needs no
        // refresh.
        rig.defaults.set(Onboarding::startedKey.toString(), started);
        rig.defaults.set(Onboarding::testedKey.toString(), testedScope);
        rig.defaults.set(Onboarding::finishedKey.toString(), finishedScope);
        Onboarding& setup = rig.make(state);
        QCOMPARE(setup.step(), step);
        QCOMPARE(setup.tested(), tested);
        QCOMPARE(setup.shouldOpen(), step != SetupStep::complete);

        // No automatic test off the live step or once tested; no test at all off the live step.
        if (step != SetupStep::live || tested) {
            // A live row already tested comes here too: the automatic test must do nothing there,
            // while the button's test is still allowed and so is left out of the next block.
            setup.autoTest();
            QVERIFY(!setup.testInProgress());
        }
        if (step != SetupStep::live) {
            setup.testAlert();
            QVERIFY(!setup.testInProgress());
        }
        QVERIFY(!rig.store.activeAlert());
    }

    void anAccountChangeRefreshesOnTheNextTurn()
    {
        SetupRig rig;
        Onboarding& setup = rig.make(signedOut());
        // Writing the saved value directly does not wake the guide: the step stays welcome until
        // the account speaks.
        rig.defaults.set(Onboarding::startedKey.toString(), true);
        QSignalSpy steps(&setup, &Onboarding::stepChanged);

        apply(rig.account, signedInNoStore());
        QCOMPARE(steps.size(), 0);
        QCOMPARE(setup.step(), SetupStep::welcome);
        turn();
        QCOMPARE(steps.size(), 1);
        QCOMPARE(setup.step(), SetupStep::connect);

        // One refresh per notice, each signalling even when the step stays.
        rig.account.announce();
        rig.account.announce();
        turn();
        // One signal from the first change and two from these notices make three. Notices queued
        // before the same turn are not merged.
        QCOMPARE(steps.size(), 3);
        QCOMPARE(setup.step(), SetupStep::connect);
    }

    void beginStoresStartedAndMovesToSignIn()
    {
        SetupRig rig;
        Onboarding& setup = rig.make(signedOut());
        QCOMPARE(setup.step(), SetupStep::welcome);
        setup.begin();
        QCOMPARE(rig.defaults.boolean(Onboarding::startedKey), true);
        QCOMPARE(setup.step(), SetupStep::signIn);
        // A second defaults object on the same folder and domain reads the value back, so it was
        // written out and not just held in memory.
        QCOMPARE(UserDefaults(rig.base.dir.path(), rig.defaults.domain()).boolean(Onboarding::startedKey), true);
    }

    void aTestShownAtOnceCountsOnceItEnds()
    {
        SetupRig rig;
        Onboarding& setup = *live(rig).setup;
        QSignalSpy testedSpy(&setup, &Onboarding::testedChanged);

        setup.testAlert();
        QVERIFY(rig.shown().startsWith(Store::testPrefix));
        QVERIFY(setup.testInProgress());
        QCOMPARE(rig.plays(), 1);
        // Stops one millisecond short of the end. A test that counted when it started, or a moment
        // early, would show here.
        rig.advance(alertLength - std::chrono::milliseconds(1));
        QVERIFY(!setup.tested());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), std::nullopt);

        rig.advance(std::chrono::milliseconds(1));
        QVERIFY(!rig.store.activeAlert());
        QVERIFY(!setup.testInProgress());
        QVERIFY(setup.tested());
        // The key is saved, not a yes or no, which is what lets the record lapse when another
        // store is paired.
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), key);
        QCOMPARE(setup.step(), SetupStep::live);
        // Asks for at least one signal and leaves the number open, as a refresh may signal too.
        QVERIFY(!testedSpy.isEmpty());
    }

    void aTestQueuedBehindAnOrderCountsOnlyForItself()
    {
        SetupRig rig;
        Onboarding& setup = *live(rig).setup;
        rig.account.deliver(storetest::liveOrder(u"customer"_s, 40), 11);
        QCOMPARE(rig.shown(), u"customer"_s);

        setup.testAlert();
        // A request counts as in progress while it waits in the queue, before its own alert is on
        // screen.
        QVERIFY(setup.testInProgress());
        QCOMPARE(rig.shown(), u"customer"_s);

        // The customer's alert ends: nothing counts yet.
        rig.advance(alertLength);
        QVERIFY(!rig.store.activeAlert());
        QVERIFY(setup.testInProgress());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), std::nullopt);

        // The store leaves a gap between two alerts. The test appears after it, with the request
        // held open through a moment when nothing is shown.
        rig.advance(gap);
        QVERIFY(rig.shown().startsWith(Store::testPrefix));
        rig.advance(alertLength);
        QVERIFY(setup.tested());
        QVERIFY(!setup.testInProgress());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), key);
    }

    void aTestAlreadyQueuedFromTheMenuIsAdopted()
    {
        SetupRig rig;
        Onboarding& setup = *live(rig).setup;
        rig.account.deliver(storetest::liveOrder(u"customer"_s, 40), 11);
        QCOMPARE(rig.plays(), 1);
        // Queued through the store and not through the guide. The id returned is used below to
        // show that this very alert is the one counted.
        const QString menuTest = rig.store.testAlert(false);

        setup.testAlert();
        // The alert length ends the customer's order, and the gap after it brings up the queued
        // test.
        rig.advance(alertLength + gap);
        QCOMPARE(rig.shown(), menuTest);
        rig.advance(alertLength);
        QVERIFY(setup.tested());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), key);
        // One test alert in all.
        rig.advance(gap + alertLength);
        // One play for the order and one for the test. Time enough for a third has passed, so the
        // guide queued no test of its own.
        QCOMPARE(rig.plays(), 2);
    }

    void pausingDropsTheRequest()
    {
        SetupRig rig;
        Onboarding& setup = *live(rig).setup;
        setup.testAlert();
        QVERIFY(rig.store.activeAlert());

        // Pausing takes the playing alert down and ends the request in the same call; no time has
        // to pass.
        rig.store.setAlertsPaused(true);
        QVERIFY(!setup.testInProgress());
        QVERIFY(!rig.store.activeAlert());
        rig.store.setAlertsPaused(false);
        // Longer than the dropped alert would have needed, so a request that came back after the
        // pause would have counted by now.
        rig.advance(alertLength + gap);
        QVERIFY(!setup.tested());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), std::nullopt);

        // A new request works as the first.
        setup.testAlert();
        QVERIFY(setup.testInProgress());
        rig.advance(alertLength);
        QVERIFY(setup.tested());
    }

    void aKeyChangeMidTestAbandonsIt()
    {
        SetupRig rig;
        Onboarding& setup = *live(rig).setup;
        setup.testAlert();

        // Another store paired while the alert plays: its end records nothing.
        rig.change(paired(Phase::connected, u"key-2"_s));
        rig.advance(alertLength);
        QVERIFY(!rig.store.activeAlert());
        QVERIFY(!setup.testInProgress());
        QVERIFY(!setup.tested());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), std::nullopt);
    }

    void theAutomaticTestRunsOncePerRequest()
    {
        SetupRig rig;
        Onboarding& setup = rig.make(paired(Phase::offline, key));
        // Paired but offline is the live step too, so here it is the missing connection that holds
        // the test back, not the step.
        setup.autoTest();
        QVERIFY(!setup.testInProgress());
        QCOMPARE(rig.plays(), 0);

        rig.change(paired(Phase::connected, key));
        setup.autoTest();
        // The second call finds a test in progress and adds none: one play, not two.
        setup.autoTest();
        QVERIFY(setup.testInProgress());
        QCOMPARE(rig.plays(), 1);
        rig.advance(alertLength);
        QVERIFY(setup.tested());

        // Tested: no more automatic tests, but the button's test still plays.
        setup.autoTest();
        QVERIFY(!rig.store.activeAlert());
        // Lets the gap after the first alert pass, so that the button's test plays at once and the
        // count is 2 without further waiting.
        rig.advance(gap);
        setup.testAlert();
        QCOMPARE(rig.plays(), 2);
    }

    void finishNeedsTheConnection()
    {
        SetupRig rig;
        Onboarding& setup = rig.make(paired(Phase::offline, key));
        // Ignored without a sign: offline, the step stays live and no key is saved. A caller has
        // to look at the step to learn whether it worked.
        setup.finish();
        QCOMPARE(setup.step(), SetupStep::live);
        QCOMPARE(stored(rig.defaults, Onboarding::finishedKey), std::nullopt);

        rig.change(paired(Phase::connected, key));
        setup.finish();
        QCOMPARE(setup.step(), SetupStep::complete);
        QVERIFY(!setup.shouldOpen());
        QCOMPARE(stored(rig.defaults, Onboarding::finishedKey), key);
    }

    void resetProgressReturnsToTheLiveStep()
    {
        SetupRig rig;
        rig.defaults.set(Onboarding::startedKey.toString(), true);
        rig.defaults.set(Onboarding::testedKey.toString(), key);
        rig.defaults.set(Onboarding::finishedKey.toString(), key);
        Onboarding& setup = rig.make(paired(Phase::connected, key));
        QCOMPARE(setup.step(), SetupStep::complete);
        QVERIFY(setup.tested());

        // Clears the tested and finished keys but keeps the started flag, so the guide goes back
        // to the live step.
        setup.resetProgress();
        QCOMPARE(setup.step(), SetupStep::live);
        QVERIFY(!setup.tested());
        QCOMPARE(stored(rig.defaults, Onboarding::testedKey), std::nullopt);
        QCOMPARE(stored(rig.defaults, Onboarding::finishedKey), std::nullopt);
        QCOMPARE(rig.defaults.boolean(Onboarding::startedKey), true);

        // After a deletion the account is signed out: the guide resumes at sign-in.
        rig.change(signedOut());
        // Sign-in and not welcome, because the started flag outlived the reset.
        QCOMPARE(setup.step(), SetupStep::signIn);
    }
};

// Nothing here draws, so a core application without a display is enough.
QTEST_GUILESS_MAIN(OnboardingTest)
#include "tst_onboarding.moc"
