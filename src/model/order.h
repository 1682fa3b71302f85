#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <optional>
#include <variant>

namespace trelbo {

// One order as alerted and listed. Amounts are in major units of their currency.
struct Order {
    QString id;             // the wire event's identifier, or "test-" + UUID for a test order
    QString name;           // short name ("#TEST" for a test order; empty from the service)
    QDateTime created;      // when the order was placed, UTC
    double amount = 0;
    QString currency;
    QString alertAmount;    // the amount as the alert shows it, formatted by money()
    double alertValue = 0;
    QString alertCurrency;
    QString title;          // "Order received", or "Sample order" for a test order
    std::optional<QUrl> imageURL;
    QString place;
    bool test = false;
    bool cancelled = false;
    qint64 items = 1;

    bool operator==(const Order&) const = default;

    // The generic form that every alert and list of this release shows: no name, place or image,
    // one item, the standard title. Idempotent.
    Order genericPresentation() const;

    // The part of the identifier after its last "/", or the whole identifier when it has none.
    QString number() const;

    // The order's page in the store admin; never known in this release.
    std::optional<QUrl> adminURL() const { return std::nullopt; }
};

// The day's statistics for the expanded dashboard.
struct DayStats {
    double salesToday = 0;
    double salesYesterday = 0;
    qint64 ordersToday = 0;
    qint64 ordersYesterday = 0;
    qint64 itemsToday = 0;
    qint64 itemsYesterday = 0;
    double dayFraction = 0;
    QList<double> salesHourlyToday;
    QList<double> salesHourlyYesterday;
    QList<double> ordersHourlyToday;
    QList<double> ordersHourlyYesterday;

    bool operator==(const DayStats&) const = default;

    static const DayStats& empty();

    // Average order value; 0 when there are no orders.
    double aovToday() const;
    double aovYesterday() const;
};

// The store's day as shown.
struct Snapshot {
    QString shopName;
    QString currency;
    qint64 count = 0;
    double total = 0;
    QList<Order> today;
    QList<Order> recent;    // newest first
    bool cityHidden = false;
    DayStats stats = DayStats::empty();
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    std::optional<double> bestDay;
    std::optional<double> typicalDay;
};

// Visitor and session figures for the expanded dashboard; never loaded in this release.
struct Traffic {
    qint64 visitorsToday = 0;
    std::optional<qint64> visitorsYesterday;
    qint64 sessionsToday = 0;
    std::optional<qint64> sessionsYesterday;
    QList<double> sessionsHourlyToday;
    QList<double> sessionsHourlyYesterday;

    bool operator==(const Traffic&) const = default;
};

// The outcome of loading traffic: the figures, or the reason they are unavailable.
struct TrafficUnavailable {
    QString reason;
    bool operator==(const TrafficUnavailable&) const = default;
};
using TrafficResult = std::variant<Traffic, TrafficUnavailable>;

// An error of the store platform's API, described by its message.
struct StoreAPIError {
    QString message;
    QString errorDescription() const { return message; }
};

} // namespace trelbo
