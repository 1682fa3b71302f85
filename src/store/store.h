#pragma once

#include "account/account_link.h"
#include "model/media/sound_controller.h"
#include "model/media/thumbs.h"
#include "model/order.h"
#include "model/order_alert.h"
#include "model/preferences.h"
#include "platform/scheduler.h"
#include "store/day_standing.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace trelbo {

// The central state that the island, the dashboard, the arrival animation, the menus and the
// windows read: the store's day from the account's cached state, the live count and total, and
// the alert on screen. Orders the account delivers, and test orders, are queued and shown one at a
// time, each with its sound and a one-shot timer of its style's duration; the next follows 0.5 s
// after the previous one ends.
//
// Main thread only. Every published field's setter stores the value, then emits its own signal and
// changed(), on every assignment, an equal value included. The account is followed through its
// changed() signal, rendered on a later turn of the event loop, so the store always reads a change
// whole and never from inside the account's own call.
class Store final : public QObject {
    Q_OBJECT
public:
    // What the island shows. Two alert modes are equal when their orders are; the other kinds
    // equal only themselves.
    struct Mode {
        enum Kind { alert, collapsed, hover };
        Mode(Kind kind = collapsed, std::optional<Order> order = std::nullopt)
            : kind(kind), order(std::move(order))
        {
        }
        Kind kind;
        std::optional<Order> order; // the alert's order; none for the other kinds

        bool operator==(const Mode&) const = default;
    };

    // Prefix of every test order's identifier.
    static constexpr QStringView testPrefix = u"test-";

    // Whatever is left out is built here: preferences on the standard user defaults, a sound
    // controller (silent on a preview store) and, unless `previewOnly`, the program's account.
    // What the store builds it owns; what it is given it does not. `scheduler` times the alerts.
    explicit Store(Preferences* preferences = nullptr, bool previewOnly = false,
                   AccountLink* account = nullptr, SoundController* sounds = nullptr,
                   Scheduler& scheduler = QtScheduler::instance(), QObject* parent = nullptr);
    ~Store() override;

    // ---- Published ----
    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    // Nothing sets these in this release.
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<Traffic>& traffic() const { return m_traffic; }
    const std::optional<QString>& trafficNote() const { return m_trafficNote; }
    const std::optional<OrderAlert>& activeAlert() const { return m_activeAlert; }
    // When the cached figures were taken.
    const std::optional<QDateTime>& updatedAt() const { return m_updatedAt; }
    bool hovering() const { return m_hovering; }
    bool alertsPaused() const { return m_alertsPaused; }
    qint64 testCount() const { return m_testCount; }
    double testTotal() const { return m_testTotal; }

    // The pointer rests on the island; only the shell writes it.
    void setHovering(bool hovering);

    // ---- Parts ----
    // The account, or none on a preview store. Every window reaches the account through it.
    AccountLink* account() const { return m_account; }
    Preferences& preferences() const { return *m_preferences; }
    SoundController& sounds() const { return *m_sounds; }
    Thumbs& thumbs() const { return *m_thumbs; }
    bool previewOnly() const { return m_previewOnly; }
    const ReleaseFeatures& features() const { return m_preferences->features(); }
    // The symbol name of the chosen order icon.
    QString orderIcon() const;

    // ---- Account ----
    // Start, resume and suspend the account; a preview store starts and resumes nothing.
    void start();
    void refresh();
    void suspend();
    bool canRefresh() const;

    // ---- Alerts ----
    // The order on screen, if any.
    std::optional<Order> alert() const;
    // An alert wins over hovering; computed at every read.
    Mode mode() const;
    // A test order is on screen or waiting.
    bool hasPendingTest() const;

    // Queues an order with the cursor of its event (none for a test order) and shows it when
    // nothing is on screen. A live order is dropped while alerts are paused.
    void enqueue(const Order& order, std::optional<qint64> cursor);
    // Ends the alert on screen (its timer, or a click); the next waiting order follows 0.5 s later.
    void finishAlert();
    // Pausing also clears the queue, the alert on screen, the test figures and the sound. Orders
    // dropped while paused are not replayed.
    void setAlertsPaused(bool paused);
    // Queues a sample order of 129 (389 when `big`) and returns its identifier; while a test order
    // is on screen or waiting, returns that one's and queues nothing.
    QString testAlert(bool big = false);
    // A preview store only: starts one sample alert over from the beginning.
    void replayPreview(bool big);

    // ---- Live figures ----
    QString countText() const;   // the plain count, or "…" while none is known
    QString countUnit() const;   // "order" for exactly one, else "orders"
    QString totalShort() const;  // "" while no total is known
    QString totalFull() const;
    double totalValue() const;   // 0 while no total is known
    QString currencyCode() const;
    DayStanding standing() const;
    QList<Order> lastFive() const;

    // The five newest orders of the day in the form the compact dashboard lists them; `nowMs` in
    // Unix milliseconds.
    static QList<Order> lastFive(const std::optional<Snapshot>& snapshot, const ReleaseFeatures& features,
                                 qint64 nowMs);
    // How a live total stands against the snapshot's typical and best days.
    static DayStanding standing(const std::optional<Snapshot>& snapshot, const ReleaseFeatures& features,
                                std::optional<double> liveTotal);

    // A preview store only: shows the fixed sample day.
    void usePreviewSample();

    // Opening orders is not offered in this release.
    bool canOpenOrders() const { return false; }
    bool developmentDataEnabled() const { return false; }
    void open(const Order&) {}
    void openOrders() {}

Q_SIGNALS:
    void snapshotChanged(const std::optional<trelbo::Snapshot>& snapshot);
    void errorChanged(const std::optional<QString>& error);
    void activeAlertChanged(const std::optional<trelbo::OrderAlert>& alert);
    void updatedAtChanged(const std::optional<QDateTime>& updatedAt);
    void hoveringChanged(bool hovering);
    void alertsPausedChanged(bool paused);
    void testCountChanged(qint64 count);
    void testTotalChanged(double total);
    void trafficChanged(const std::optional<trelbo::Traffic>& traffic);
    void trafficNoteChanged(const std::optional<QString>& note);
    // After every field signal, every preference change, every render of the account and every
    // order queued behind the alert on screen.
    void changed();

private:
    struct Queued {
        Order order; // as delivered, before its presentation
        std::optional<qint64> cursor;
    };

    template <typename T, typename Signal>
    void publish(T& field, const T& value, Signal signal);
    void setSnapshot(const std::optional<Snapshot>& snapshot);
    void setActiveAlert(const std::optional<OrderAlert>& alert);
    void setUpdatedAt(const std::optional<QDateTime>& updatedAt);
    void setAlertsPausedField(bool paused);
    void setTestCount(qint64 count);
    void setTestTotal(double total);

    void showNext();
    std::optional<AlertCounter> counter(const Queued& queued);
    bool queuedTest() const;
    // Clears the queue, the alert on screen and the test figures.
    void clearAlerts();

    void renderAccount();
    void syncAccountSnapshot(const AccountLink& account);

    std::optional<qint64> liveCount() const;
    std::optional<double> liveTotal() const;
    QString liveCurrency() const;

    // What the store built itself, apart from its account (a child), destroyed in this order's
    // reverse: the sound controller before the preferences it plays from.
    std::unique_ptr<Preferences> m_ownPreferences;
    std::unique_ptr<SoundController> m_ownSounds;

    std::optional<Snapshot> m_snapshot;
    std::optional<QString> m_error;
    std::optional<OrderAlert> m_activeAlert;
    std::optional<QDateTime> m_updatedAt;
    QPointer<AccountLink> m_account;
    Preferences* m_preferences;
    const bool m_previewOnly;
    bool m_hovering = false;
    bool m_alertsPaused = false;
    qint64 m_testCount = 0;
    double m_testTotal = 0;
    std::optional<Traffic> m_traffic;
    std::optional<QString> m_trafficNote;
    Thumbs* m_thumbs;
    QList<Queued> m_queue;
    AlertTally m_tally;
    // The cached cursor the tally was last settled through; none without a cached state.
    std::optional<qint64> m_settledCursor;
    ScheduledCall m_alertTimer;
    SoundController* m_sounds;
    Scheduler& m_scheduler;
};

} // namespace trelbo
