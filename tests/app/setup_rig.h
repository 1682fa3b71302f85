#pragma once

#include "app/controls/launch_at_login.h"
#include "app/setup/onboarding.h"
#include "store/store_rig.h"

#include <memory>
#include <optional>

// The setup guide on a real store (real preferences and sound controller, manual time) with a
// hand-driven account, and launch at login on the hermetic XDG autostart folder.
namespace trelbo::setuptest {

using storetest::turn;
using Phase = AccountLink::Phase;

// The store alerts' default style lasts 2.1 + 0.95 s.
inline constexpr auto alertLength = std::chrono::milliseconds(3050);
inline constexpr auto gap = std::chrono::milliseconds(500);

// What the account shows, set on the fake account as a whole.
struct AccountState {
    Phase phase = Phase::signedOut;
    bool signedIn = false;
    bool paired = false;
    std::optional<QString> key;
    std::optional<QString> storeName;
    bool needsKeychainRemoval = false;
    bool busy = false;
};

inline AccountState signedOut()
{
    return {};
}

inline AccountState signedInNoStore()
{
    AccountState state;
    state.phase = Phase::signedIn;
    state.signedIn = true;
    return state;
}

inline AccountState paired(Phase phase, const QString& key = QStringLiteral("key-1"))
{
    AccountState state;
    state.phase = phase;
    state.signedIn = true;
    state.paired = true;
    state.key = key;
    return state;
}

// Sets every fact the way the account derives them, then announces the change.
inline void apply(FakeAccount& account, const AccountState& state)
{
    const bool approving = state.phase.kind() == Phase::browserApproval || state.phase.kind() == Phase::pairing;
    account.setPhase(state.phase);
    account.setSignedIn(state.signedIn);
    account.setHasPairedStore(state.paired);
    account.setSetupKey(state.key);
    account.setKnownStoreName(state.storeName);
    account.setPairingCode(state.phase.kind() == Phase::pairing ? std::optional(state.phase.pairingId())
                                                                 : std::nullopt);
    account.setIsApproving(approving);
    account.setBusy(state.busy);
    account.setCanPair(state.signedIn && !state.busy && !approving);
    account.setNeedsKeychainRemoval(state.needsKeychainRemoval);
    account.setMessage(QStringLiteral("Status of %1").arg(int(state.phase.kind())));
    account.announce();
}

// Counts the view's calls of the automatic test.
class CountingOnboarding final : public Onboarding {
public:
    using Onboarding::Onboarding;
    int autoTests = 0;
    void autoTest() override
    {
        ++autoTests;
        Onboarding::autoTest();
    }
};

struct SetupRig {
    storetest::Rig base;
    FakeAccount& account = base.account;
    Store& store = *base.store;
    UserDefaults& defaults = base.defaults;
    LaunchAtLogin login;
    std::unique_ptr<CountingOnboarding> setup;

    explicit SetupRig(storetest::Rig::Kind kind = storetest::Rig::Kind::withAccount) : base(kind) {}

    // Applies the state, lets the store render it, then makes the guide.
    CountingOnboarding& make(const AccountState& state = signedOut())
    {
        change(state);
        setup = std::make_unique<CountingOnboarding>(store, login, defaults);
        return *setup;
    }

    // Applies the state and delivers the queued notices.
    void change(const AccountState& state)
    {
        apply(account, state);
        turn();
    }

    void advance(std::chrono::milliseconds ms) { base.scheduler.advance(ms); }
    int plays() const { return base.plays(); }
    QString shown() const { return base.shown(); }
};

} // namespace trelbo::setuptest
