#include "model/media/sound_controller.h"
#include "model/preferences.h"
#include "model/texts.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/user_defaults.h"
#include "support/audio_fixtures.h"
#include "support/sound_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

using namespace trelbo;
using namespace Qt::StringLiterals;
using test::MonitorRecording;
using test::SoundServer;

namespace {

// The loudest sample that counts as heard: the tone peaks at a quarter of full scale.
constexpr double loud = 0.1;

// The order sound as the program plays it: a sound controller on the default audio output, its
// register sound a tone of the test's.
struct Player {
    QTemporaryDir dir;
    UserDefaults defaults{dir.path(), u"dev.test"_s};
    Preferences preferences{defaults, ReleaseFeatures::v1()};
    std::unique_ptr<SoundController> sounds;

    Player()
    {
        const QString resources = dir.filePath(u"resources"_s);
        QDir().mkpath(resources);
        fixtures::writeFile(resources + u"/register.wav"_s, fixtures::wav(2, 48'000, 2, 72'000));
        sounds = std::make_unique<SoundController>(preferences, SoundFiles{dir.filePath(u"Sounds"_s), {}, resources});
    }
};

// Plays an order's sound and waits until the recording hears it; false when nothing is heard, or
// the controller says something about it.
bool orderHeard(Player& player, MonitorRecording& recording)
{
    recording.mark();
    player.sounds->playAlert();
    return QTest::qWaitFor([&recording] { return recording.loudness() > loud; }, 30'000) && !player.sounds->message();
}

// The turns of the main thread's event loop, as the island's frames take them: a 60 Hz timer's
// ticks, counted, with the longest time between two.
class Frames {
public:
    static constexpr int interval = 16;

    Frames()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_clock.start();
        m_timer.start();
    }

    int ticks() const { return m_ticks; }
    qint64 elapsed() const { return m_clock.elapsed(); }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_ticks = 0;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// What the program says in the log about its sounds, from any of its threads.
class SoundLog {
public:
    SoundLog()
    {
        s_log = this;
        m_previous = qInstallMessageHandler(&SoundLog::take);
    }
    ~SoundLog()
    {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    SoundLog(const SoundLog&) = delete;
    SoundLog& operator=(const SoundLog&) = delete;

    QStringList lines() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        SoundLog* log = s_log;
        if (log == nullptr)
            return;
        if (context.category != nullptr && QByteArrayView(context.category) == "trelbo.sound") {
            const QMutexLocker lock(&log->m_mutex);
            log->m_lines.append(text);
        }
        log->m_previous(type, context, text);
    }

    static inline SoundLog* s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace

// The order sound on a real sound server, started by the test: the sound comes back by itself
// when the server does, and the device may sleep between sounds.
class SoundServerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<SoundServer> m_server;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_server = std::make_unique<SoundServer>(m_folder.path());
    }
    void cleanup() { m_server.reset(); }

    // At login the program may start before the session's sound server: the order that finds
    // none is silent and says so, and the next order, once a server runs, is heard.
    void noServerAtStartThenAServer()
    {
        Player player;
        player.sounds->playAlert();
        QTRY_COMPARE_WITH_TIMEOUT(player.sounds->message(), std::optional(texts::soundCouldNotPlay.toString()), 60'000);

        QVERIFY(m_server->start());
        MonitorRecording recording;
        QVERIFY(recording.start());
        QVERIFY(orderHeard(player, recording));
    }

    // The server goes away in the middle of an alert (it crashed, or the session restarted it),
    // an order comes while it is gone, then it is back: the next order is heard.
    void aServerKilledDuringAnAlertThenRestarted()
    {
        Player player;
        QVERIFY(m_server->start());
        {
            MonitorRecording recording;
            QVERIFY(recording.start());
            QVERIFY(orderHeard(player, recording));
        }
        m_server->kill();
        player.sounds->playAlert();
        QTRY_COMPARE_WITH_TIMEOUT(player.sounds->message(), std::optional(texts::soundCouldNotPlay.toString()), 60'000);

        QVERIFY(m_server->start());
        MonitorRecording recording;
        QVERIFY(recording.start());
        for (int order = 0; order < 3; ++order)
            QVERIFY(orderHeard(player, recording));
    }

    void aHungServerHoldsNoFrame_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("before the first order") << false;
        QTest::newRow("during a sound") << true;
    }

    // The sound server hangs (a stuck server takes connections and answers nothing) and orders
    // come meanwhile. The main thread, which draws the island, never waits for the server: its
    // frames keep their rate while the sounds are asked for and dropped, which the log says once,
    // with nothing of the user's in it. Once the server answers again, the next order is heard,
    // and afterwards no stream of the program's is left to keep the device awake.
    void aHungServerHoldsNoFrame()
    {
        QFETCH(bool, connected);
        Player player;
        QVERIFY(m_server->start());
        std::optional<MonitorRecording> playing;
        if (connected) {
            // The tone lasts 1.5 s: it still plays when the server stops.
            playing.emplace();
            QVERIFY(playing->start());
            QVERIFY(orderHeard(player, *playing));
        }
        const SoundLog log;
        QVERIFY(m_server->pause());
        Frames frames;
        for (int order = 0; order < 3; ++order) {
            const int ticks = frames.ticks();
            player.sounds->playAlert();
            QVERIFY(QTest::qWaitFor([&] { return frames.ticks() >= ticks + 2; }, 60'000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(player.sounds->message(), std::optional(texts::soundCouldNotPlay.toString()), 60'000);
        // The server has 3 s to answer a sound: waiting for it here would stand the main thread
        // still that long for each order, with a frame or two in between. Its own frames keep
        // coming all the while, bar a hiccup of a busy machine.
        QVERIFY2(frames.ticks() >= 30 && frames.longest() < 1'500,
                 qPrintable(u"%1 frames in %2 ms, the longest gap %3 ms"_s.arg(frames.ticks())
                                .arg(frames.elapsed())
                                .arg(frames.longest())));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(!log.lines().constFirst().contains(m_folder.path()), qPrintable(log.lines().constFirst()));

        playing.reset();
        QVERIFY(m_server->resume());
        {
            MonitorRecording recording;
            QVERIFY(recording.start());
            QVERIFY(orderHeard(player, recording));
        }
        QCOMPARE(log.lines().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->streams(), 0, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->sinkState(), QByteArray("SUSPENDED"), 60'000);
    }

    // Some seconds after a sound has played out, no stream of the program's is left, and the
    // server may suspend the device; the next sound is heard all the same.
    void theDeviceMaySleepAfterASound()
    {
        Player player;
        QVERIFY(m_server->start());
        player.sounds->playAlert();
        QTRY_VERIFY_WITH_TIMEOUT(!player.sounds->asking(), 60'000);
        QCOMPARE(player.sounds->message(), std::nullopt);
        QCOMPARE(m_server->streams(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->streams(), 0, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->sinkState(), QByteArray("SUSPENDED"), 60'000);

        MonitorRecording recording;
        QVERIFY(recording.start());
        QVERIFY(orderHeard(player, recording));
    }
};

QTEST_GUILESS_MAIN(SoundServerTest)
#include "tst_sound_server.moc"
