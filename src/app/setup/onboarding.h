#pragma once

#include "model/enum_table.h"
#include "model/order_alert.h"

#include <QObject>
#include <QString>
#include <optional>

namespace trelbo {

class LaunchAtLogin;
class Store;
class UserDefaults;

// The setup guide's steps, in order; the raw values are 0 to 4.
enum class SetupStep { welcome = 0, signIn = 1, connect = 2, live = 3, complete = 4 };

template <>
struct EnumIds<SetupStep> {
    static constexpr std::array<QStringView, 5> ids{u"welcome", u"signIn", u"connect", u"live", u"complete"};
};

// None outside 0 to 4.
std::optional<SetupStep> setupStepFromRaw(int raw);

// The setup guide's state: which step to show, worked out from the account and three entries of
// the user defaults, and the test alert the guide asked for. Progress is kept per account and store
// (the account's setup key), so another user or store brings the guide back to its live step.
//
// A test counts only when the alert the guide asked for was really shown and has then left the
// screen; alerts before it or behind it in the queue do not count, pausing alerts drops it, and a
// setup key that changed meanwhile abandons it.
//
// Main thread only. The published fields' setters store, then emit, on every assignment; `step` is
// assigned on every refresh(), so its signal is no sign of a change.
class Onboarding : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView startedKey = u"setupStarted";
    static constexpr QStringView testedKey = u"setupTestedScope";
    static constexpr QStringView finishedKey = u"setupFinishedScope";

    Onboarding(Store& store, LaunchAtLogin& login, UserDefaults& defaults, QObject* parent = nullptr);
    // On the standard user defaults.
    Onboarding(Store& store, LaunchAtLogin& login, QObject* parent = nullptr);
    ~Onboarding() override;

    Store& store() const { return m_store; }
    LaunchAtLogin& login() const { return m_login; }
    UserDefaults& defaults() const { return m_defaults; }

    // ---- Published ----
    SetupStep step() const { return m_step; }
    // A test alert was seen for the current setup key.
    bool tested() const { return m_tested; }
    // A test the guide asked for is pending.
    bool testInProgress() const { return m_testInProgress; }

    // The shell opens the guide rather than the settings window.
    bool shouldOpen() const { return m_step != SetupStep::complete; }
    // The store has an account, and it is connected.
    bool connected() const;

    // Works out the step (and, on the live and closing steps, `tested`) anew.
    void refresh();
    // "Get started": the guide counts as started from now on.
    void begin();
    // The automatic test: asks for a test alert on the live step while connected and not yet
    // tested. Virtual for tests that count the calls.
    virtual void autoTest();
    // Asks the store for one test alert on the live step, unless one is pending.
    void testAlert();
    // Marks setup finished for the current account and store, on the live step while connected.
    void finish();
    // Forgets the tested and finished marks; the guide stays started.
    void resetProgress();

Q_SIGNALS:
    void stepChanged(trelbo::SetupStep step);
    void testedChanged(bool tested);
    void testInProgressChanged(bool inProgress);

private:
    struct Request {
        QString id;  // the test alert's identifier
        QString key; // the setup key it was asked under
    };

    void setStep(SetupStep step);
    void setTested(bool tested);
    void setTestInProgress(bool inProgress);
    void alertsPausedChanged(bool paused);
    // Follows the requested test alert on and off the screen.
    void recordTest(const std::optional<OrderAlert>& alert);
    std::optional<QString> setupKey() const;

    Store& m_store;
    LaunchAtLogin& m_login;
    UserDefaults& m_defaults;
    std::optional<Request> m_requestedTest;
    bool m_testInProgress = false;
    bool m_tested = false;
    bool m_testShown = false;
    SetupStep m_step = SetupStep::signIn;
};

} // namespace trelbo
