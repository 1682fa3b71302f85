#pragma once

#include "model/order.h"
#include "model/release_features.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace trelbo {

// The order count and day total that an alert rolls the wings from and to.
struct AlertCounter {
    qint64 before = 0;
    qint64 after = 0;
    double totalBefore = 0;
    double totalAfter = 0;

    bool operator==(const AlertCounter&) const = default;

    // The figures already include the order.
    static AlertCounter counted(qint64 count, double total, double amount);
    // The order does not change the figures (a test order over a real day).
    static AlertCounter unchanged(qint64 count, double total);
    // The figures do not include the order yet.
    static AlertCounter uncounted(qint64 count, double total, double amount);
};

// Orders already alerted that the cached snapshot does not count yet, by event cursor. The live
// figures add them until the snapshot catches up, so no order is counted twice or not at all.
struct AlertTally {
    struct Entry {
        qint64 cursor = 0;
        double amount = 0;
        bool operator==(const Entry&) const = default;
    };
    QList<Entry> pending; // in the order appended; no two with the same cursor

    qint64 count() const { return pending.size(); }
    double total() const;

    // Drops every entry the snapshot now counts (cursor ≤ through).
    void settle(qint64 through);
    void reset() { pending.clear(); }

    // The counter of an order being alerted. Uncounted (and remembered) when the displayed
    // snapshot is known to predate the order's cursor; counted otherwise.
    AlertCounter counter(qint64 count, double total, double amount, std::optional<qint64> cursor,
                         std::optional<qint64> displayedCursor);
};

// One alert being shown. No equality: the store tells alerts apart by id().
struct OrderAlert {
    Order order;       // as shown: the generic presentation unless the dashboard is expanded
    OrderStyle style;  // resolved against the feature set
    bool celebrates = false;
    QDateTime startedAt;
    std::optional<AlertCounter> counter;

    OrderAlert(const Order& order, OrderStyle style, bool celebrate, const QDateTime& startedAt,
               const ReleaseFeatures& features = ReleaseFeatures::v1());

    const QString& id() const { return order.id; }
};

} // namespace trelbo
