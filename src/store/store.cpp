/*
 * Feeds the order display from the account's cached state and from test orders made here. An
 * account notice leads to renderAccount(), which copies the cached snapshot into published fields
 * and brings m_tally in line with its cursor. An alert enters through enqueue(); showNext() puts
 * one order at a time on screen, and a timer ends it through finishAlert(). The live figures are
 * worked out on demand from snapshot, tally and test counters, so these must be up to date before
 * a counter is built. In preview mode no account is created or started.
 */
#include "store/store.h"

#include "account/native_account.h"
#include "model/money.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "platform/browser_opener.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"
#include "service/native_failure.h"
#include "service/native_helpers.h"
#include "service/native_keychain.h"
#include "service/native_origin.h"

#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trelbo {

using namespace std::chrono_literals;

namespace {

constexpr QStringView fallbackCurrency = u"EUR";
// Seven days of 86,400,000 ms each.
constexpr qint64 weekMs = 604'800'000;
constexpr std::chrono::milliseconds gapBetweenAlerts = 500ms;

// Goes by the id alone, while enqueue() and counter() go by Order::test; testAlert() sets both,
// and they have to stay in step.
bool isTest(const QString& id)
{
    return id.startsWith(Store::testPrefix);
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(wallClockMs(), Qt::UTC);
}

// The style's duration to the nearest millisecond: 3.8499999999999996 s is 3850 ms.
std::chrono::milliseconds alertDelay(OrderStyle style)
{
    return std::chrono::milliseconds(std::llround(duration(style) * 1000));
}

// The service the program talks to: the build's "TrelboAPIOrigin". A build with test hooks
// (never a shipped one) lets the end-to-end test point it at its loopback fake instead.
std::optional<NativeOrigin> programOrigin()
{
#ifdef TRELBO_TEST_HOOKS
    const QByteArray local = qgetenv("TRELBO_TEST_API_ORIGIN");
    if (!local.isEmpty()) {
        try {
            // A malformed address gives no origin at all; it does not fall through to the
            // configured service.
            return NativeOrigin(QString::fromUtf8(local), true);
        } catch (const NativeFailure&) {
            return std::nullopt;
        }
    }
#endif
    return NativeOrigin::configured();
}

// The program's own account: the configured service (none leaves it unavailable), the keyring,
// the alert cache in the support folder, the install heartbeat and the desktop's browser.
NativeAccount* makeAccount(QObject* parent)
{
    std::optional<NativeAPI> api;
    if (const std::optional<NativeOrigin> origin = programOrigin())
        api.emplace(*origin);
    auto* browser = new BrowserOpener({}, parent);
    // The callback holds the browser through a QPointer, so if the browser is destroyed before the
    // account, opening a page reports false instead of using a dead object.
    auto* account = new NativeAccount(
        std::move(api), std::make_unique<NativeKeychain>(), ProductIdentity::supportDirectory() + QStringLiteral("/events"),
        [browser = QPointer<BrowserOpener>(browser)](const QUrl& url) { return browser && browser->open(url); },
        std::make_unique<NativeInstallReporter>(UserDefaults::standard()), NativeAccount::Timing{},
        QtScheduler::instance(), {}, nullptr, parent);
    QObject::connect(browser, &BrowserOpener::refused, account, &NativeAccount::browserRefused);
    return account;
}

} // namespace

// Preferences and sounds that are not passed in are created and owned here; those passed in stay
// the caller's and must outlive the store. The default sounds may read m_ownPreferences, so that
// member has to be declared, and thus initialised, before m_ownSounds.
Store::Store(Preferences* preferences, bool previewOnly, AccountLink* account, SoundController* sounds,
             Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_ownPreferences(preferences ? nullptr : std::make_unique<Preferences>()),
      m_ownSounds(sounds ? nullptr
                         : std::make_unique<SoundController>(preferences ? *preferences : *m_ownPreferences,
                                                             SoundFiles::local(), !previewOnly, nullptr,
                                                             scheduler)),
      m_account(account),
      m_preferences(preferences ? preferences : m_ownPreferences.get()),
      m_previewOnly(previewOnly),
      m_trafficNote(texts::trafficNotLoaded.toString()),
      m_thumbs(new Thumbs(nullptr, this)),
      m_sounds(sounds ? sounds : m_ownSounds.get()),
      m_scheduler(scheduler)
{
    if (!m_account && !m_previewOnly)
        m_account = makeAccount(this);

    if (m_account) {
        // An account passed in may outlive the store, hence the QPointer in place of a bare this.
        m_account->setOnAlert([store = QPointer<Store>(this)](const Order& order, qint64 cursor) {
            if (store)
                store->enqueue(order, cursor);
        });
        // The account signals after its change, possibly in the middle of its own call: render on
        // a later turn, once per notice, reading the state as it is then.
        connect(m_account, &AccountLink::changed, this, &Store::renderAccount, Qt::QueuedConnection);
    }
    // Some results, such as orderIcon(), are read from the preferences on each call, so a change
    // there is a change of the store.
    connect(m_preferences, &Preferences::changed, this, &Store::changed);
}

Store::~Store() = default;

// ---- Published ----------------------------------------------------------------------------------

template <typename T, typename Signal>
void Store::publish(T& field, const T& value, Signal signal)
{
    // The field is set before either signal, so a directly connected slot already reads the new
    // value. Nothing is compared: setting an equal value signals too.
    field = value;
    Q_EMIT(this->*signal)(field);
    Q_EMIT changed();
}

void Store::setSnapshot(const std::optional<Snapshot>& snapshot)
{
    publish(m_snapshot, snapshot, &Store::snapshotChanged);
}

void Store::setActiveAlert(const std::optional<OrderAlert>& alert)
{
    publish(m_activeAlert, alert, &Store::activeAlertChanged);
}

void Store::setUpdatedAt(const std::optional<QDateTime>& updatedAt)
{
    publish(m_updatedAt, updatedAt, &Store::updatedAtChanged);
}

void Store::setHovering(bool hovering)
{
    publish(m_hovering, hovering, &Store::hoveringChanged);
}

void Store::setAlertsPausedField(bool paused)
{
    publish(m_alertsPaused, paused, &Store::alertsPausedChanged);
}

void Store::setTestCount(qint64 count)
{
    publish(m_testCount, count, &Store::testCountChanged);
}

void Store::setTestTotal(double total)
{
    publish(m_testTotal, total, &Store::testTotalChanged);
}

QString Store::orderIcon() const
{
    return symbol(m_preferences->orderIcon()).toString();
}

// ---- Account ------------------------------------------------------------------------------------

void Store::start()
{
    if (!m_previewOnly && m_account)
        m_account->start();
}

void Store::refresh()
{
    if (!m_previewOnly && m_account)
        m_account->resume();
}

// Unlike start() and refresh(), this also reaches an account that was passed to a preview store.
void Store::suspend()
{
    if (m_account)
        m_account->suspend();
}

bool Store::canRefresh() const
{
    return m_account && m_account->signedIn();
}

// Runs from the queued connection, so several notices may find the same final state; running it
// again on an unchanged account is expected.
void Store::renderAccount()
{
    if (!m_account)
        return;
    syncAccountSnapshot(*m_account);
    // Alerts already queued belong to an account that may no longer be shown, so sound, queue and
    // test figures go together.
    if (!m_account->signedIn() || m_account->phase().kind() == AccountLink::Phase::needsApproval) {
        m_sounds->stop();
        clearAlerts();
    }
    // The signals sent inside syncAccountSnapshot() went out before the tally was settled; this
    // one lets listeners read the final figures.
    Q_EMIT changed();
}

void Store::syncAccountSnapshot(const AccountLink& account)
{
    const std::optional<NativeCachedState>& cached = account.cached();
    // Signed out or not loaded yet. Forgetting m_settledCursor as well makes the next snapshot a
    // fresh start, whatever its cursor, with nothing to compare against.
    if (!cached) {
        setSnapshot(std::nullopt);
        setUpdatedAt(std::nullopt);
        m_tally.reset();
        m_settledCursor.reset();
        return;
    }
    QList<NativeEvent> events;
    events.reserve(cached->events.size());
    for (const NativeCachedEvent& event : cached->events)
        events.append(event.value);
    setSnapshot(cached->snapshot.presentation(events, nativeNow()));
    setUpdatedAt(QDateTime::fromMSecsSinceEpoch(cached->snapshot.as_of, Qt::UTC));

    // Orders above the cursor stay pending only while the snapshot still moves forwards; a snapshot
    // that went back (a rewind, a new generation) counts on its own terms, and entries kept from
    // before would be added to figures they do not belong to.
    const qint64 cursor = cached->snapshot.cursor;
    // With 40 settled, a snapshot at 45 calls settle(45), and one at 12 empties the tally. An
    // equal cursor takes the settle path.
    if (m_settledCursor && cursor < *m_settledCursor)
        m_tally.reset();
    else
        m_tally.settle(cursor);
    m_settledCursor = cursor;
}

// ---- Alerts -------------------------------------------------------------------------------------

std::optional<Order> Store::alert() const
{
    if (!m_activeAlert)
        return std::nullopt;
    return m_activeAlert->order;
}

// An alert wins over hovering; m_hovering is kept meanwhile, so the hover view can return once the
// alert ends.
Store::Mode Store::mode() const
{
    if (m_activeAlert)
        return {Mode::alert, m_activeAlert->order};
    return {m_hovering ? Mode::hover : Mode::collapsed, std::nullopt};
}

bool Store::queuedTest() const
{
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [](const Queued& queued) { return isTest(queued.order.id); });
}

bool Store::hasPendingTest() const
{
    return (m_activeAlert && isTest(m_activeAlert->id())) || queuedTest();
}

void Store::enqueue(const Order& order, std::optional<qint64> cursor)
{
    // An order that arrives during a pause is dropped, not held back for later; a test still goes
    // through.
    if (m_alertsPaused && !order.test)
        return;
    if (features().expandedDashboard)
        m_thumbs->load(order.imageURL);
    // Appended even when the screen is free: in the gap between two alerts older orders may still
    // be waiting, and showNext() takes the oldest.
    m_queue.append({order, cursor});
    if (!m_activeAlert)
        showNext();
    else
        Q_EMIT changed(); // waiting behind the alert on screen: hasPendingTest() may have turned
}

void Store::showNext()
{
    // The previous alert's timer must not run on into the next alert.
    m_alertTimer.cancel();
    if (m_queue.isEmpty()) {
        setActiveAlert(std::nullopt);
        return;
    }
    const Queued queued = m_queue.takeFirst();
    // The alert takes the order's presentation and resolves the style itself.
    OrderAlert alert(queued.order, m_preferences->orderStyle(), m_preferences->celebrateBigOrders(), now(),
                     features());
    // Filled in before the alert is published, so listeners never get it without its counter. The
    // call also syncs the snapshot from the account.
    alert.counter = counter(queued);
    setActiveAlert(alert);
    if (!m_previewOnly)
        m_sounds->playAlert();

    // Precise: a coarse timer may end the alert before its animation has played out.
    m_alertTimer = m_scheduler.singleShot(
        alertDelay(alert.style), this,
        [this, id = alert.id()] {
            // Ends only the alert this timer was started for, never a later one.
            if (m_activeAlert && m_activeAlert->id() == id)
                finishAlert();
        },
        Qt::PreciseTimer);
}

void Store::finishAlert()
{
    m_alertTimer.cancel();
    // Read now, because the next line clears the alert.
    const bool endedTest = m_activeAlert && isTest(m_activeAlert->id());
    setActiveAlert(std::nullopt);
    // The test figures stay while another test is waiting, as its counter still needs them.
    if (endedTest && !queuedTest()) {
        setTestCount(0);
        setTestTotal(0);
    }
    if (!m_queue.isEmpty()) {
        m_scheduler.singleShot(gapBetweenAlerts, this, [this] {
            // An order that arrives during the gap is shown at once by enqueue(); the check keeps
            // this call from replacing it early. After clearAlerts() the queue is empty and
            // showNext() merely leaves the screen clear.
            if (!m_activeAlert)
                showNext();
        });
    }
}

// Gives the figures an alert counts with, or nothing when no count or total is known.
std::optional<AlertCounter> Store::counter(const Queued& queued)
{
    std::optional<qint64> displayedCursor;
    if (m_account) {
        // renderAccount() runs on a later turn, so the published snapshot may lag behind the
        // account. Syncing here makes the figures below and displayedCursor come from the same
        // cached state.
        syncAccountSnapshot(*m_account);
        if (const std::optional<NativeCachedState>& cached = m_account->cached())
            displayedCursor = cached->snapshot.cursor;
    }
    // Must follow the sync, which can change both the snapshot and the tally.
    const std::optional<qint64> count = liveCount();
    const std::optional<double> total = liveTotal();
    if (!count || !total)
        return std::nullopt;
    // A real order goes through the tally with its own cursor and the one on display. A test does
    // so only in a preview or without a snapshot, where there are no real figures to disturb. Over
    // a real day of 12 orders, a test's counter stays at 12.
    if (!queued.order.test || !m_snapshot || m_previewOnly)
        return m_tally.counter(*count, *total, queued.order.amount, queued.cursor, displayedCursor);
    // A test never moves the real day's figures.
    return AlertCounter::unchanged(*count, *total);
}

void Store::clearAlerts()
{
    m_alertTimer.cancel();
    // The waiting orders are discarded for good, tests included.
    m_queue.clear();
    setActiveAlert(std::nullopt);
    setTestCount(0);
    setTestTotal(0);
}

// Pausing also ends the alert on screen and its sound. Resuming brings nothing back; only orders
// that arrive afterwards are shown.
void Store::setAlertsPaused(bool paused)
{
    setAlertsPausedField(paused);
    if (!paused)
        return;
    clearAlerts();
    m_sounds->stop();
}

// Allows one pending test at a time: while one is on screen or waiting, its id is returned,
// nothing is queued and the size asked for is ignored. Otherwise returns the new test's id.
QString Store::testAlert(bool big)
{
    if (m_activeAlert && isTest(m_activeAlert->id()))
        return m_activeAlert->id();
    for (const Queued& queued : std::as_const(m_queue)) {
        if (isTest(queued.order.id))
            return queued.order.id;
    }

    const QString currency = m_snapshot ? m_snapshot->currency : fallbackCurrency.toString();
    // Count and total are raised before enqueue(), which may show the alert at once. Without a
    // snapshot, counter() then finds 1 order and 129.0 for a small test; raised later, it would
    // find no figures and the alert would have no counter.
    setTestCount(m_testCount + 1);
    const double amount = big ? 389.0 : 129.0;
    setTestTotal(m_testTotal + amount);
    // The prefix is what isTest() looks for, and the UUID keeps each test's id distinct, as the
    // timer check in showNext() needs.
    const QString id = testPrefix.toString() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const Order order{
        .id = id,
        .name = texts::testOrderName.toString(),
        .created = now(),
        .amount = amount,
        .currency = currency,
        .alertAmount = money(amount, currency),
        .alertValue = amount,
        .alertCurrency = currency,
        .title = texts::sampleOrder.toString(),
        .imageURL = std::nullopt,
        .place = QString(),
        .test = true,
        .cancelled = false,
        .items = 1,
    };
    // A test has no place in the account's event sequence, so it carries no cursor.
    enqueue(order, std::nullopt);
    return id;
}

// Restarts the animation in a preview and does nothing in a real store. Everything pending is
// cleared first, because testAlert() would otherwise just return the id of the test already
// running.
void Store::replayPreview(bool big)
{
    if (!m_previewOnly)
        return;
    m_alertTimer.cancel();
    m_queue.clear();
    setTestCount(0);
    setTestTotal(0);
    setActiveAlert(std::nullopt);
    testAlert(big);
}

// ---- Live figures -------------------------------------------------------------------------------

std::optional<qint64> Store::liveCount() const
{
    // The tally holds orders the snapshot does not include yet: 12 in the snapshot and 2 in the
    // tally read as 14. Test counts play no part once there is a snapshot.
    if (m_snapshot)
        return m_snapshot->count + m_tally.count();
    // Zero tests means the count is unknown, not that the day has no orders.
    if (m_testCount >= 1)
        return m_testCount;
    return std::nullopt;
}

std::optional<double> Store::liveTotal() const
{
    if (m_snapshot)
        return m_snapshot->total + m_tally.total();
    // Tests the count, as liveCount() does, so that count and total are known or unknown together.
    if (m_testCount >= 1)
        return m_testTotal;
    return std::nullopt;
}

QString Store::liveCurrency() const
{
    return m_snapshot ? m_snapshot->currency : fallbackCurrency.toString();
}

QString Store::countText() const
{
    const std::optional<qint64> count = liveCount();
    return count ? plainInteger(*count) : texts::countUnknown.toString();
}

QString Store::countUnit() const
{
    // An unknown count compares unequal to 1, so it takes the plural, as does 0.
    return (liveCount() == 1 ? texts::orderUnit : texts::ordersUnit).toString();
}

QString Store::totalShort() const
{
    const std::optional<double> total = liveTotal();
    return total ? shortMoney(*total, liveCurrency()) : QString();
}

QString Store::totalFull() const
{
    const std::optional<double> total = liveTotal();
    return total ? money(*total, liveCurrency()) : QString();
}

// Gives 0 for an unknown total as well; a caller that must tell the two apart needs liveTotal().
double Store::totalValue() const
{
    return liveTotal().value_or(0);
}

QString Store::currencyCode() const
{
    return liveCurrency();
}

DayStanding Store::standing() const
{
    return standing(m_snapshot, features(), liveTotal());
}

QList<Order> Store::lastFive() const
{
    return lastFive(m_snapshot, features(), wallClockMs());
}

QList<Order> Store::lastFive(const std::optional<Snapshot>& snapshot, const ReleaseFeatures& features,
                             qint64 nowMs)
{
    if (!snapshot)
        return {};
    // Takes the first five of today in the snapshot's own order, with no filter and no sorting;
    // the steps below serve the other display.
    if (features.expandedDashboard)
        return snapshot->today.first(std::min<qsizetype>(snapshot->today.size(), 5));

    const QList<Order>& source = snapshot->recent.isEmpty() ? snapshot->today : snapshot->recent;
    QList<Order> kept;
    for (const Order& order : source) {
        // The bound is exclusive: an order exactly seven days old is left out.
        if (!order.test && order.created.toMSecsSinceEpoch() > nowMs - weekMs)
            kept.append(order);
    }
    // Sorted newest first before the cut to five, or newer orders late in the source could be
    // lost. Orders with equal times keep their source order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Order& a, const Order& b) { return a.created > b.created; });
    kept.resize(std::min<qsizetype>(kept.size(), 5));
    // Done last, so only the orders actually returned are converted to their generic form.
    for (Order& order : kept)
        order = order.genericPresentation();
    return kept;
}

DayStanding Store::standing(const std::optional<Snapshot>& snapshot, const ReleaseFeatures& features,
                            std::optional<double> liveTotal)
{
    // Written as a negated comparison, so a total that is not a number ends as usual, along with
    // zero and negative ones.
    if (!features.milestones || !snapshot || !liveTotal || !(*liveTotal > 0))
        return DayStanding::usual;
    // Checked first, since a record day normally beats the typical day too. Equalling the best day
    // is enough, while the typical day must be exceeded: with 500 and 200, a total of 500 is a
    // record, 201 is above average and 200 is usual.
    if (snapshot->bestDay && *liveTotal >= *snapshot->bestDay)
        return DayStanding::record;
    if (snapshot->typicalDay && *liveTotal > *snapshot->typicalDay)
        return DayStanding::aboveAverage;
    return DayStanding::usual;
}

void Store::usePreviewSample()
{
    if (!m_previewOnly)
        return;
    // Both day lists are empty, so lastFive() gives nothing for this sample, and without a best or
    // typical day standing() stays usual.
    setSnapshot(Snapshot{
        .shopName = texts::sampleStore.toString(),
        .currency = fallbackCurrency.toString(),
        .count = 6,
        .total = 2068.4,
        .today = {},
        .recent = {},
        .cityHidden = true,
        .stats = DayStats::empty(),
        .timeZone = QTimeZone::systemTimeZone(),
        .bestDay = std::nullopt,
        .typicalDay = std::nullopt,
    });
}

} // namespace trelbo
