#pragma once

// What the island view tests share: a store on the store tests' rig, orders to list, a view on
// that store with a fixed motion preference and an animation clock in the test's hands, and an
// arrival that records what it is handed.

#include "island/island_view.h"
#include "island/motion_preference.h"
#include "model/money.h"
#include "store/store_rig.h"

#include <QTimeZone>

namespace trelbo::test {

using namespace Qt::StringLiterals;
using storetest::Rig;

// An order as the compact list shows it, `ageMs` before `nowMs`.
inline Order listedOrder(int n, qint64 nowMs, qint64 ageMs, double amount = 25)
{
    Order order;
    order.id = u"order-%1"_s.arg(n);
    order.created = QDateTime::fromMSecsSinceEpoch(nowMs - ageMs, Qt::UTC);
    order.amount = amount;
    order.currency = u"EUR"_s;
    order.alertAmount = money(amount, u"EUR");
    order.title = u"Order received"_s;
    return order;
}

inline QList<Order> listedOrders(int count, qint64 nowMs)
{
    QList<Order> orders;
    for (int i = 0; i < count; ++i)
        orders.append(listedOrder(i, nowMs, qint64(i + 1) * 60'000, 25 + i));
    return orders;
}

// Records every update the view hands the arrival.
struct RecordingArrival final : IslandArrival {
    QList<ArrivalInputs> updates;
    void update(const ArrivalInputs& inputs) override { updates.append(inputs); }
    QWidget* widget() const override { return nullptr; }
};

// A view on `store` with a manual animation clock; the hit area and its callbacks counted.
struct ViewRig {
    double seconds = 0;
    HitArea hit;
    int hitChanges = 0;
    int settingsOpened = 0;
    MotionPreference motion;
    RecordingArrival* arrival = nullptr;
    std::unique_ptr<IslandView> view;

    ViewRig(Store& store, NotchGeometry notch, std::function<void(IslandInputs&)> amend = {},
            IslandEnvironment environment = {}, bool reduced = false)
        : motion(reduced)
    {
        IslandView::Options options;
        options.environment = std::move(environment);
        options.motion = &motion;
        options.clock = [this] { return seconds; };
        options.amend = std::move(amend);
        auto recording = std::make_unique<RecordingArrival>();
        arrival = recording.get();
        options.arrival = std::move(recording);
        view = std::make_unique<IslandView>(store, notch, hit, canvasSize, [this] { ++settingsOpened; },
                                            [this] { ++hitChanges; }, std::move(options));
    }

    // One frame `step` seconds after the last.
    void frame(double step = 1.0 / 60)
    {
        seconds += step;
        view->driver().tick();
    }
    // Frames at 60 Hz until nothing moves; false when that takes more than ten seconds.
    bool settle()
    {
        for (int i = 0; i < 600; ++i) {
            if (!view->driver().running())
                return true;
            frame();
        }
        return !view->driver().running();
    }
};

} // namespace trelbo::test
