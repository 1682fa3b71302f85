#pragma once

#include "store/store.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <functional>

namespace trelbo {

// What the island reads besides the store: the clock (Unix milliseconds), the system's time zone
// and the user's locale. Tests pin all three.
struct IslandEnvironment {
    std::function<qint64()> clock;      // the wall clock when empty
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;                     // QLocale(): the default locale
};

// Every store value the island and its dashboard show, read once per render, so that one render
// never mixes two readings (the latest orders depend on the clock: the dashboard's height and its
// rows come from the same list).
struct IslandInputs {
    Store::Mode mode;
    bool hovering = false;
    std::optional<OrderAlert> activeAlert;
    std::optional<Order> alert;
    QString countText;
    QString countUnit;
    QString totalShort;
    QString totalFull;
    double totalValue = 0;
    QString currency;
    DayStanding standing;
    QString icon;  // symbol name, or the brand mark's name
    std::optional<QString> error;
    ReleaseFeatures features;
    QList<Order> lastFive;
    std::optional<Snapshot> snapshot;
    std::optional<QDateTime> updatedAt;
    std::optional<Traffic> traffic;
    bool canOpenOrders = false;
    // The account, through the store's link.
    bool hasAccount = false;
    QString accountMessage;
    bool accountOffline = false;
    std::optional<QString> cachedLocalDate;  // the day of the account's saved figures
    // The order images loaded so far.
    QHash<QUrl, QImage> images;
    // The moment of this reading, the system's zone and the user's locale.
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;

    static IslandInputs read(const Store& store, const IslandEnvironment& environment = {});
};

} // namespace trelbo
