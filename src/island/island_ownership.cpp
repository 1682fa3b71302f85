/*
 * Decides whether this process may draw the island, from the editions found running and a stored
 * switch. A change notice is queued into refresh(), which scans, lets decide() pick the holder and
 * mayRender() weigh it against the switch, then caches and announces both results. The constructor
 * does not scan, so the owner has to call refresh() once to get a first answer.
 */
#include "island/island_ownership.h"

#include "model/product_identity.h"
#include "model/texts.h"

namespace trelbo {

using namespace Qt::StringLiterals;

const QStringList& IslandOwnership::busNames()
{
    static const QStringList names{ProductIdentity::legacyBundleID.toString(), ProductIdentity::bundleID.toString(),
                                   u"dev.trelbo.mac.staging"_s};
    return names;
}

const QStringList& IslandOwnership::processNames()
{
    static const QStringList names{u"TillbopIsland"_s, u"Trelbo"_s, u"TrelboStaging"_s};
    return names;
}

OwnershipDecision IslandOwnership::decide(const QList<RunningEdition>& running, qint64 selfPid)
{
    for (const RunningEdition& edition : running) {
        if (edition.pid == selfPid)
            continue;
        // Either name is enough. An edition whose bus name is not listed still counts when its
        // executable is.
        if (!busNames().contains(edition.busName) && !processNames().contains(edition.executable))
            continue;
        // An edition without a name still holds the notch, so callers must test `held` and not
        // `conflict`. An absent name also compares unequal below and stays absent.
        OwnershipDecision decision{true, edition.name};
        if (decision.conflict == u"TrelboStaging")
            decision.conflict = texts::stagingDisplayName.toString();
        return decision;
    }
    return {};
}

bool IslandOwnership::mayRender(bool staging, bool requested, bool conflict)
{
    return !conflict && (!staging || requested);
}

// Members are initialised in declaration order: m_selfPid must stay declared before m_editions,
// whose initialiser moves `environment` away.
IslandOwnership::IslandOwnership(UserDefaults& defaults, const BundleInfo& info,
                                 RunningEditionsEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_staging(AppEnvironment::from(info).staging)
    , m_selfPid(environment.selfPid)
    , m_editions(new RunningEditions(busNames(), processNames(), std::move(environment), this))
{
    // Queued: a notice may come from a watch that the refresh's own scan replaces.
    connect(m_editions, &RunningEditions::changed, this, &IslandOwnership::refresh, Qt::QueuedConnection);
}

void IslandOwnership::refresh()
{
    const OwnershipDecision decision = decide(m_editions->scan(), m_selfPid);
    m_conflict = decision.conflict;
    // Slots called directly from here still read the previous value from enabled().
    Q_EMIT conflictChanged(m_conflict);
    const bool requested = m_defaults.boolean(stagingSwitchKey) == true;
    m_enabled = mayRender(m_staging, requested, decision.held);
    Q_EMIT enabledChanged(m_enabled);
}

void IslandOwnership::setEnabled(bool on)
{
    m_defaults.set(stagingSwitchKey.toString(), on);
    refresh();
}

} // namespace trelbo
