#include "model/media/sound_controller.h"
#include "model/preferences.h"
#include "model/texts.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/user_defaults.h"
#include "support/audio_fixtures.h"
#include "support/sound_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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
