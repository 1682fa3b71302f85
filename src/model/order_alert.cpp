/*
 * Works out the before and after figures of an alert and what the alert shows. AlertTally picks
 * between counted and uncounted by comparing cursors, and keeps the uncounted orders in pending
 * until settle drops them.
 */
#include "model/order_alert.h"

#include "model/money.h"

namespace trelbo {

AlertCounter AlertCounter::counted(qint64 count, double total, double amount)
{
    // With count 3, total 50 and amount 20, the roll goes from 2 to 3 and from 30 to 50.
    const double before = addAmounts(total, -amount);
    // No subtraction at or below zero: count − 1 would overflow for the lowest count.
    return {count > 0 ? count - 1 : 0, count, before >= 0 ? before : 0, total};
}

AlertCounter AlertCounter::unchanged(qint64 count, double total)
{
    return {count, count, total, total};
}

AlertCounter AlertCounter::uncounted(qint64 count, double total, double amount)
{
    return {count, count + 1, total, addAmounts(total, amount)};
}

double AlertTally::total() const
{
    double sum = 0;
    for (const Entry& entry : pending)
        sum = addAmounts(sum, entry.amount);
    return sum;
}

void AlertTally::settle(qint64 through)
{
    pending.removeIf([through](const Entry& entry) { return entry.cursor <= through; });
}

AlertCounter AlertTally::counter(qint64 count, double total, double amount,
                                 std::optional<qint64> cursor, std::optional<qint64> displayedCursor)
{
    // Displayed cursor 7 and order cursor 8 make it uncounted; equal cursors, or either one
    // missing, make it counted.
    const bool uncounted = cursor && displayedCursor && *displayedCursor < *cursor;
    if (!uncounted)
        return AlertCounter::counted(count, total, amount);
    // Alerting the same cursor again must not add its amount to total() twice.
    const bool known = std::any_of(pending.cbegin(), pending.cend(),
                                   [&](const Entry& entry) { return entry.cursor == *cursor; });
    if (!known)
        pending.append({*cursor, amount});
    return AlertCounter::uncounted(count, total, amount);
}

// In the initialisers, order and style name the parameters, so celebration is judged by the order
// as passed; exactly 300 does not celebrate.
OrderAlert::OrderAlert(const Order& order, OrderStyle style, bool celebrate,
                       const QDateTime& startedAt, const ReleaseFeatures& features)
    : order(features.expandedDashboard ? order : order.genericPresentation()),
      style(features.resolve(style)),
      celebrates(features.milestones && celebrate && order.alertCurrency == u"EUR"
                 && order.alertValue > 300),
      startedAt(startedAt)
{
}

} // namespace trelbo
