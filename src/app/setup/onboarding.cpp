/*
 * Derives the guide's step from the account and the saved marks, and follows one requested test
 * alert until it has been shown and has gone. refresh() alone picks the step; begin(), finish(),
 * resetProgress() and a completed test change the user defaults first and then call it.
 * testAlert() opens a request, recordTest() follows it through the store's signals, and pausing
 * alerts clears it.
 */
#include "app/setup/onboarding.h"

#include "app/controls/launch_at_login.h"
#include "platform/user_defaults.h"
#include "store/store.h"

namespace trelbo {

std::optional<SetupStep> setupStepFromRaw(int raw)
{
    if (raw < int(SetupStep::welcome) || raw > int(SetupStep::complete))
        return std::nullopt;
    return static_cast<SetupStep>(raw);
}

Onboarding::Onboarding(Store& store, LaunchAtLogin& login, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_store(store), m_login(login), m_defaults(defaults)
{
    // The account signals after its change; refreshing on the next turn reads the change whole and
    // never runs inside the account's own call.
    if (AccountLink* account = m_store.account())
        connect(account, &AccountLink::changed, this, &Onboarding::refresh, Qt::QueuedConnection);
    connect(&m_store, &Store::alertsPausedChanged, this, &Onboarding::alertsPausedChanged);
    // Direct: the store may show the requested alert, and take it off again, before testAlert()
    // returns.
    connect(&m_store, &Store::activeAlertChanged, this, &Onboarding::recordTest);
    refresh();
}

Onboarding::Onboarding(Store& store, LaunchAtLogin& login, QObject* parent)
    : Onboarding(store, login, UserDefaults::standard(), parent)
{
}

Onboarding::~Onboarding() = default;

void Onboarding::setStep(SetupStep step)
{
    m_step = step;
    Q_EMIT stepChanged(step);
}

void Onboarding::setTested(bool tested)
{
    m_tested = tested;
    Q_EMIT testedChanged(tested);
}

void Onboarding::setTestInProgress(bool inProgress)
{
    m_testInProgress = inProgress;
    Q_EMIT testInProgressChanged(inProgress);
}

bool Onboarding::connected() const
{
    const AccountLink* account = m_store.account();
    return account && account->phase().kind() == AccountLink::Phase::connected;
}

std::optional<QString> Onboarding::setupKey() const
{
    const AccountLink* account = m_store.account();
    return account ? account->setupKey() : std::nullopt;
}

// The order of the checks decides. A waiting browser approval or pairing code wins even before the
// guide was started, and being signed in counts as started, so such a user skips the welcome page.
void Onboarding::refresh()
{
    const AccountLink* account = m_store.account();
    if (account && account->phase().kind() == AccountLink::Phase::browserApproval) {
        setStep(SetupStep::signIn);
        return;
    }
    if (account && account->phase().kind() == AccountLink::Phase::pairing && account->pairingCode()) {
        setStep(SetupStep::connect);
        return;
    }
    const bool signedIn = account && account->signedIn();
    const bool started = m_defaults.boolean(startedKey).value_or(false) || signedIn;
    if (!started) {
        setStep(SetupStep::welcome);
        return;
    }
    if (!signedIn) {
        setStep(SetupStep::signIn);
        return;
    }
    const std::optional<QString> key = account->setupKey();
    if (!account->hasPairedStore() || !key) {
        setStep(SetupStep::connect);
        return;
    }
    // Before the step, so that listeners to stepChanged already read the matching `tested`.
    setTested(m_defaults.string(testedKey) == key);
    // The mark holds the key it was made under: finished under "a" while the key is now "b" gives
    // the live step.
    setStep(m_defaults.string(finishedKey) == key ? SetupStep::complete : SetupStep::live);
}

void Onboarding::begin()
{
    m_defaults.set(startedKey.toString(), true);
    refresh();
}

void Onboarding::alertsPausedChanged(bool paused)
{
    if (!paused)
        return;
    m_requestedTest.reset();
    setTestInProgress(false);
    m_testShown = false;
}

// For a request "t1", an active "t1" sets m_testShown, and the next report of no alert saves the
// mark. Another alert changes nothing, and an empty screen before "t1" was seen is ignored.
void Onboarding::recordTest(const std::optional<OrderAlert>& alert)
{
    if (!m_requestedTest)
        return;
    const std::optional<QString> key = setupKey();
    if (!key || *key != m_requestedTest->key) {
        m_requestedTest.reset();
        setTestInProgress(false);
        return;
    }
    if (alert) {
        if (alert->id() == m_requestedTest->id)
            m_testShown = true;
        return;
    }
    if (!m_testShown)
        return;
    // The check above ensured that this key is still the current one.
    m_defaults.set(testedKey.toString(), m_requestedTest->key);
    m_requestedTest.reset();
    setTestInProgress(false);
    refresh();
}

void Onboarding::testAlert()
{
    const std::optional<QString> key = setupKey();
    if (m_testInProgress || m_step != SetupStep::live || !key)
        return;
    // Set before the store is called: a signal sent during that call may lead back here, and the
    // flag then stops a second test.
    setTestInProgress(true);
    m_testShown = false;
    const QString id = m_store.testAlert(false);
    m_requestedTest = Request{id, *key};
    // The store may have shown it already, before the request existed.
    recordTest(m_store.activeAlert());
}

// Stricter than testAlert(), which neither needs a connection nor minds an earlier successful
// test.
void Onboarding::autoTest()
{
    if (m_step == SetupStep::live && !m_tested && connected())
        testAlert();
}

// A refusal is silent, so callers look at step() afterwards. A seen test alert is not required.
void Onboarding::finish()
{
    const std::optional<QString> key = setupKey();
    if (m_step != SetupStep::live || !connected() || !key)
        return;
    m_defaults.set(finishedKey.toString(), *key);
    refresh();
}

void Onboarding::resetProgress()
{
    // startedKey stays, so refresh() does not fall back to the welcome page.
    m_defaults.remove(testedKey.toString());
    m_defaults.remove(finishedKey.toString());
    m_requestedTest.reset();
    setTestInProgress(false);
    refresh();
}

} // namespace trelbo
