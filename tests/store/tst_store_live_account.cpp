#include "account_harness.h"

#include "model/media/sound_controller.h"
#include "model/money.h"
#include "model/preferences.h"
#include "model/texts.h"
#include "platform/user_defaults.h"
#include "service/native_keychain.h"
#include "store/store.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"
#include "support/fake_sound_output.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

const QString euro = u"EUR"_s;

// The program's store on the real account: the loopback fake service, the session in a real
// keyring, real cache files, real preferences and a real sound controller (its output recorded),
// all on the harness's manual time.
struct Day {
    Harness h;
    UserDefaults defaults{h.dir.path(), u"dev.test.store"_s};
    Preferences preferences{defaults, ReleaseFeatures::v1()};
    std::shared_ptr<FakeSoundOutput::Log> log = std::make_shared<FakeSoundOutput::Log>();
    std::unique_ptr<SoundController> sounds;
    std::unique_ptr<Store> store;

    Day()
    {
        const QString resources = h.dir.filePath(u"resources"_s);
        QDir().mkpath(resources);
        fixtures::writeFile(resources + u"/register.wav"_s, fixtures::wavSeconds(1));
        sounds = std::make_unique<SoundController>(preferences,
                                                   SoundFiles{h.dir.filePath(u"Sounds"_s), {}, resources}, true,
                                                   std::make_unique<FakeSoundOutput>(log), h.scheduler());
    }

    // A new order at the head of the stream, sent live on socket `index`. The service's counters
    // do not count it yet: they stay at the cursor they had.
    NativeEvent arrives(int index)
    {
        const qint64 counted = h.stream.records.cursor;
        const NativeEvent event = samples::event(h.stream.head() + 1, h.now() - 500);
        h.stream.append(event);
        h.stream.records.cursor = counted;
        h.send(index, samples::eventFrame(event));
        return event;
    }

    // The service's counters catch up with the stream: `count` orders for `minor` cents, announced
    // on socket `index`.
    void counted(int index, qint64 count, qint64 minor)
    {
        NativeRecords& records = h.stream.records;
        records.cursor = h.stream.head();
        records.order_count = count;
        records.today_minor = minor;
        ++records.version;
        h.send(index, samples::recordsFrame(records.cursor, records.version));
    }

    // The store has rendered a display of the cached state holding `event`.
    bool shows(const NativeEvent& event)
    {
        return QTest::qWaitFor([&] {
            const QList<Order> latest = store->lastFive();
            return std::any_of(latest.cbegin(), latest.cend(),
                               [&](const Order& order) { return order.id == event.event_id; });
        });
    }

    QString alertId() const { return store->activeAlert() ? store->activeAlert()->id() : QString(); }
};

} // namespace

// The store as the program runs it, on the real account: a saved session connects, live orders
// reach the island with their counters, the figures follow the service's counters without counting
// an order twice across a reconnect, and signing out clears the island.
class StoreLiveAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aDayOfLiveOrders()
    {
        Day day;
        Harness& h = day.h;
        // Three orders an hour ago, counted: 3 orders, 123.45 EUR.
        for (qint64 cursor = 1; cursor <= 3; ++cursor)
            h.stream.append(samples::event(cursor, h.now() - 3'600'000));
        NativeKeychain keyring;
        keyring.save(h.session(), false);
        h.answerSessionChecks();
        NativeAccount& account = h.make(true, std::make_unique<NativeKeychain>());
        day.store = std::make_unique<Store>(&day.preferences, false, &account, day.sounds.get(), h.scheduler());
        Store& store = *day.store;

        store.start();
        QVERIFY(h.send(0, h.ready()));
        QTRY_COMPARE(store.countText(), u"3"_s);
        QCOMPARE(store.totalFull(), money(123.45, euro));
        QCOMPARE(account.phase(), Phase::connected);

        // A live order moves the counter and the total before the service counts it...
        const NativeEvent fourth = day.arrives(0);
        QTRY_COMPARE(day.alertId(), fourth.event_id);
        QCOMPARE(store.activeAlert()->counter, std::optional(AlertCounter::uncounted(3, 123.45, 25)));
        QTRY_VERIFY(day.log->calls.last().startsWith(u"play"));
        QVERIFY(day.shows(fourth));
        QCOMPARE(store.countText(), u"4"_s);
        QCOMPARE(store.totalFull(), money(148.45, euro));

        // ...and once the service counts it, the figures read the counters alone.
        day.counted(0, 4, 14'845);
        QTRY_COMPARE(store.snapshot()->count, 4);
        QCOMPARE(store.countText(), u"4"_s);
        QCOMPARE(store.totalFull(), money(148.45, euro));

        // The next order, after the first alert was clicked away; then the connection drops.
        store.finishAlert();
        const NativeEvent fifth = day.arrives(0);
        QTRY_COMPARE(day.alertId(), fifth.event_id);
        QCOMPARE(store.activeAlert()->counter, std::optional(AlertCounter::uncounted(4, 148.45, 25)));
        QVERIFY(day.shows(fifth));
        h.fake.sockets().at(0)->close(1011);
        QTRY_COMPARE(account.message(), texts::accountRetrying);
        QCOMPARE(store.countText(), u"5"_s);

        // An order while offline comes back in a replayed page: shown, neither alerted nor counted
        // before the service counts it; the alerted one is still counted once.
        const NativeEvent sixth = samples::event(h.stream.head() + 1, h.now() - 1'000);
        h.stream.append(sixth);
        h.stream.records.cursor = fourth.cursor;
        QVERIFY(QTest::qWaitFor([&] { return h.manual->nextDue() == h.now() + 2'500; }));
        h.advance(2'500);
        QVERIFY(h.send(1, h.ready()));
        QVERIFY(day.shows(sixth));
        QCOMPARE(account.phase(), Phase::connected);
        QCOMPARE(day.alertId(), fifth.event_id);
        QCOMPARE(store.countText(), u"5"_s);
        QCOMPARE(store.totalFull(), money(173.45, euro));
        day.counted(1, 6, 19'845);
        QTRY_COMPARE(store.snapshot()->count, 6);
        QCOMPARE(store.countText(), u"6"_s);
        QCOMPARE(store.totalFull(), money(198.45, euro));

        // Signing out clears the island, its figures and the saved session.
        store.finishAlert();
        const NativeEvent seventh = day.arrives(1);
        QTRY_COMPARE(day.alertId(), seventh.event_id);
        QVERIFY(awaitTask(account.signOut()).done);
        QTRY_VERIFY(!store.activeAlert());
        QVERIFY(!store.snapshot());
        QCOMPARE(store.countText(), texts::countUnknown);
        QCOMPARE(day.log->calls.last(), u"stop"_s);
        QVERIFY(!keyring.load(h.origin()));
        const QList<FakeService::Request> signOuts = h.fake.requests(signOutPath);
        QCOMPARE(signOuts.size(), 1);
        QCOMPARE(signOuts.first().header("Authorization"), "Bearer " + token.toUtf8());
    }
};

QTEST_GUILESS_MAIN(StoreLiveAccount)
#include "tst_store_live_account.moc"
