#pragma once

#include "platform/bundle_info.h"
#include "platform/desktop/running_editions.h"
#include "platform/user_defaults.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace trelbo {

// Whether another edition holds the notch, and what to call it.
struct OwnershipDecision {
    bool held = false;
    std::optional<QString> conflict; // the holder's name; none when nothing holds it or it has no name

    bool operator==(const OwnershipDecision&) const = default;
};

// Whether this process may draw the island. Two islands would draw over each other, so another
// running edition of the program (production, staging or the legacy one, another copy of this one
// included) takes the notch; a staging edition draws only once the user switched it on
// ("stagingNotchEnabled"). `enabled` stays false until the first refresh(). Main thread only.
class IslandOwnership final : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView stagingSwitchKey = u"stagingNotchEnabled";
    // The session-bus names and process names of the editions, in the order they are looked for.
    static const QStringList& busNames();
    static const QStringList& processNames();

    // The first edition in `running` other than `selfPid` whose bus name or process name is one of
    // the editions' (exact comparisons) holds the notch; the staging edition's process name is
    // shown as its display name.
    static OwnershipDecision decide(const QList<RunningEdition>& running, qint64 selfPid);
    // No conflict, and not staging or the switch is on.
    static bool mayRender(bool staging, bool requested, bool conflict);

    // The edition (production or staging) comes from `info`; `environment` says where to look for
    // the running editions. Refreshes itself on every notice that they may have changed.
    explicit IslandOwnership(UserDefaults& defaults = UserDefaults::standard(),
                             const BundleInfo& info = BundleInfo::main(),
                             RunningEditionsEnvironment environment = {}, QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }
    const std::optional<QString>& conflict() const { return m_conflict; }
    bool enabled() const { return m_enabled; }

    // Looks for the running editions and announces the conflict, then `enabled`, every time.
    void refresh();
    // Stores the staging switch, then refreshes.
    void setEnabled(bool on);

Q_SIGNALS:
    void conflictChanged(const std::optional<QString>& conflict);
    void enabledChanged(bool enabled);

private:
    UserDefaults& m_defaults;
    bool m_staging;
    qint64 m_selfPid;
    RunningEditions* m_editions;
    std::optional<QString> m_conflict;
    bool m_enabled = false;
};

} // namespace trelbo
