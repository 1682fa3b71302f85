#pragma once

#include "model/media/sound_controller.h"
#include "model/money.h"
#include "model/preferences.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"
#include "store/store.h"
#include "support/audio_fixtures.h"
#include "support/fake_account.h"
#include "support/fake_sound_output.h"
#include "support/manual_scheduler.h"
#include "support/wire_samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <memory>

// A store on real preferences and a real sound controller (its output recorded), a fake account
// and manual time.
namespace trelbo::storetest {

using namespace std::chrono_literals;

inline constexpr qint64 start = 1'700'000'000'000;

// A live order of `amount` EUR, as the account delivers it.
inline Order liveOrder(const QString& id, double amount, qint64 createdMs = start)
{
    return Order{
        .id = id,
        .name = QStringLiteral("#1001"),
        .created = QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC),
        .amount = amount,
        .currency = QStringLiteral("EUR"),
        .alertAmount = money(amount, u"EUR"),
        .alertValue = amount,
        .alertCurrency = QStringLiteral("EUR"),
        .title = QStringLiteral("Order received"),
        .imageURL = std::nullopt,
        .place = QStringLiteral("Berlin"),
        .test = false,
        .cancelled = false,
        .items = 2,
    };
}

// A cached state at `cursor` whose day counts `count` orders for `total` in `currency`.
inline NativeCachedState day(qint64 cursor, qint64 count, double total, const QString& currency = QStringLiteral("EUR"))
{
    NativeCachedState state = samples::state(cursor);
    state.snapshot.records.order_count = count;
    state.snapshot.records.today_minor = std::llround(total * 100);
    state.snapshot.records.currency = currency;
    return state;
}

// Delivers the account's queued change notices to the store.
inline void turn()
{
    QCoreApplication::sendPostedEvents();
}

struct Rig {
    enum class Kind { withAccount, withoutAccount, preview };

    QTemporaryDir dir;
    ManualClock clock{start};
    ManualScheduler scheduler{clock};
    UserDefaults defaults{dir.path(), QStringLiteral("dev.test")};
    Preferences preferences{defaults, ReleaseFeatures::v1()};
    std::shared_ptr<FakeSoundOutput::Log> log = std::make_shared<FakeSoundOutput::Log>();
    std::unique_ptr<SoundController> sounds;
    FakeAccount account;
    std::unique_ptr<Store> store;

    explicit Rig(Kind kind = Kind::withAccount)
    {
        const QString resources = dir.filePath(QStringLiteral("resources"));
        QDir().mkpath(resources);
        fixtures::writeFile(resources + QStringLiteral("/register.wav"), fixtures::wavSeconds(1));
        const SoundFiles files{dir.filePath(QStringLiteral("Sounds")), {}, resources};
        sounds = std::make_unique<SoundController>(preferences, files, true,
                                                   std::make_unique<FakeSoundOutput>(log), scheduler);
        store = std::make_unique<Store>(&preferences, kind == Kind::preview,
                                        kind == Kind::withAccount ? &account : nullptr, sounds.get(), scheduler);
    }

    // Waits until the sound asked last has reached the output; false when it did not. The
    // controller reads and decodes the file on a thread of its own and hands the clip back to the
    // main thread, posted to the application object: only those replies are taken here, and the
    // account's notices wait for turn(), as the test decides.
    [[nodiscard]] bool soundSettled() const
    {
        const QDeadlineTimer deadline(60'000);
        while (sounds->asking()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        }
        return true;
    }
    // Moves time forward as the running program lives it: the sound of each alert shown on the
    // way reaches the output before the next alert comes (a tenth of a second at a time; an alert
    // lasts seconds).
    void advanceHearing(std::chrono::milliseconds by)
    {
        while (by > 0ms) {
            const std::chrono::milliseconds step = std::min<std::chrono::milliseconds>(by, 100ms);
            scheduler.advance(step);
            by -= step;
            if (!soundSettled())
                qWarning("the order sound did not reach the output");
        }
    }
    // What the output was asked, once the sound asked last has reached it.
    const QStringList& output() const
    {
        (void)soundSettled();
        return log->calls;
    }
    // How many sounds the output was asked to play.
    int plays() const
    {
        const QStringList& calls = output();
        return int(std::count_if(calls.cbegin(), calls.cend(), [](const QString& call) { return call.startsWith(u"play"); }));
    }

    QString shown() const { return store->activeAlert() ? store->activeAlert()->id() : QString(); }

    // A signed-in, connected account with a cached day, announced and rendered.
    void connect(const NativeCachedState& state)
    {
        account.setSignedIn(true);
        account.setPhase(AccountLink::Phase::connected);
        account.setCached(state);
        account.announce();
        turn();
    }
};

} // namespace trelbo::storetest
