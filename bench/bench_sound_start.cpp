// How soon an order sound starts: the time from play() to its first sample heard at the sound
// server's output, on a sound server of the benchmark's own (PulseAudio, a null sink, its monitor
// recorded with a 5 ms latency; the figures include that delivery). Three cases, each repeated:
// - fresh: a new output, which connects to the server first;
// - at rest: the same output a few seconds after its last sound, once its stream has closed (the
//   recorder keeps the null sink awake: a real device's own wake-up is not counted);
// - again: the same output a second after its last sound ended, its stream still open.
// Then the first alert of a program, each in a process of its own (so the codec module and the
// sound output are loaded anew, from a warm disk): an order sound as the program plays it (the
// sound controller on the default output), from playAlert() until it is heard and half a second
// more. Its figure is the main thread's longest stall meanwhile, the longest time between two
// turns of its event loop, which a 1 ms timer counts: what the first alert's frames wait for at
// the most. The time until the sound is heard is given beside it.
// Usage: bench_sound_start [rounds] (default 10) or --smoke (one round, the test that the
// benchmark runs); run inside tests/support/hermetic-run. Fails when a case heard no sound.
#include "bench_support.h"
#include "model/media/sound_controller.h"
#include "model/preferences.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/audio/sound_clip.h"
#include "platform/user_defaults.h"
#include "support/audio_fixtures.h"
#include "support/sound_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace trelbo;

namespace {

// The monitor's first sample above a tenth of full scale after play(), in milliseconds of the
// recording after it: counted in the recording's own samples from the last one read when play()
// was called, so the machine's load does not stretch it; it includes the audio the recorder had
// not yet handed over then (at most its 5 ms latency, as a rule).
double heardAfter(AudioSinkOutput& output, const SoundClip& clip, QProcess& recorder)
{
    recorder.readAll();
    const auto refused = std::make_shared<bool>(false);
    output.play(clip, 1.0f, [refused](bool started) { *refused = !started; });
    qint64 frames = 0;
    QElapsedTimer clock;
    clock.start();
    // A bound for a loaded machine, never reached while the sound plays.
    while (clock.elapsed() < 60'000 && !*refused) {
        // The event loop turns too: an output may write its sound from it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        recorder.waitForReadyRead(1);
        const QByteArray data = recorder.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(data.constData());
        const qsizetype count = data.size() / 2;
        for (qsizetype i = 0; i < count; ++i) {
            if (std::abs(int(samples[i])) > 3'276)
                return double(frames + i / 2) / 48.0;
        }
        frames += count / 2;
    }
    return -1;
}

// Waits `ms` milliseconds, reading the recording all along: a recorder left unread would have the
// server hold back seconds of it.
void pass(QProcess& recorder, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        recorder.waitForReadyRead(1);
        recorder.readAll();
    }
}

// parec on the server's monitor, its recording under way; nullptr when it does not start.
QProcess* startRecorder(QObject* parent, const char* latency)
{
    auto* recorder = new QProcess(parent);
    recorder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder->start(QStringLiteral("parec"),
                    {QStringLiteral("--device=trelbo_null.monitor"), QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                     QStringLiteral("--latency-msec=") + QLatin1String(latency)});
    if (!recorder->waitForStarted() || !recorder->waitForReadyRead(30'000))
        return nullptr;
    return recorder;
}

// One first alert, in this process: prints "<longest stall> <heard after>" in milliseconds.
int firstAlert(const QString& resources)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.path(), QStringLiteral("dev.bench"));
    Preferences preferences(defaults, ReleaseFeatures::v1());
    SoundController sounds(preferences, SoundFiles{folder.filePath(QStringLiteral("Sounds")), {}, resources});
    QObject owner;
    QProcess* recorder = startRecorder(&owner, "5");
    if (recorder == nullptr)
        return 1;

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    qint64 asked = -1;
    qint64 heard = -1;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (asked >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QObject::connect(recorder, &QProcess::readyRead, [&] {
        const QByteArray data = recorder->readAll();
        if (asked < 0 || heard >= 0)
            return;
        const auto* samples = reinterpret_cast<const qint16*>(data.constData());
        for (qsizetype i = 0; i < data.size() / 2; ++i) {
            if (std::abs(int(samples[i])) > 3'276) {
                heard = clock.nsecsElapsed();
                QTimer::singleShot(500, &loop, &QEventLoop::quit);
                return;
            }
        }
    });
    // The order comes a quarter of a second into a steady run of turns, inside one of them.
    QTimer::singleShot(250, [&] {
        last = clock.nsecsElapsed();
        asked = last;
        sounds.playAlert();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    ticks.start();
    loop.exec();
    if (heard < 0)
        return 1;
    QTextStream(stdout) << bench::milliseconds(double(longest) / 1e6) << ' '
                        << bench::milliseconds(double(heard - asked) / 1e6) << '\n';
    recorder->kill();
    recorder->waitForFinished();
    return 0;
}

// Every time was heard.
bool heard(const QList<double>& times)
{
    return !times.isEmpty() && std::all_of(times.begin(), times.end(), [](double t) { return t >= 0; });
}

QString summary(QList<double> values)
{
    if (!heard(values))
        return QStringLiteral("failed");
    std::sort(values.begin(), values.end());
    return QStringLiteral("median %1 ms, min %2, max %3")
        .arg(bench::milliseconds(values[values.size() / 2]), bench::milliseconds(values.first()),
             bench::milliseconds(values.last()));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QLatin1String(argv[1]) == QLatin1String("--first-alert"))
        return firstAlert(QString::fromLocal8Bit(argv[2]));
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argument == QLatin1String("--smoke") ? 1 : argument.isEmpty() ? 10 : std::max(1, argument.toInt());
    QTemporaryDir folder;
    test::SoundServer server(folder.path());
    if (!server.start())
        return 1;
    const QString wav = folder.filePath(QStringLiteral("tone.wav"));
    fixtures::writeFile(wav, fixtures::wav(2, 48'000, 2, 24'000));
    const SoundClip::Result read = SoundClip::read(wav);
    if (!std::holds_alternative<SoundClip>(read))
        return 1;
    const SoundClip& clip = std::get<SoundClip>(read);

    QObject owner;
    QProcess* const recording = startRecorder(&owner, "5");
    if (recording == nullptr)
        return 1;
    QProcess& recorder = *recording;

    // Each measurement starts in silence: the half-second sound before it has played out.
    QList<double> fresh, again, rested;
    for (int round = 0; round < rounds; ++round) {
        AudioSinkOutput output;
        pass(recorder, 1'000);
        fresh.append(heardAfter(output, clip, recorder));
        pass(recorder, 1'500);
        again.append(heardAfter(output, clip, recorder));
        pass(recorder, 6'000); // the stream closed
        rested.append(heardAfter(output, clip, recorder));
        pass(recorder, 1'000);
        output.stop();
    }
    QTextStream out(stdout);
    out << "fresh:   " << summary(fresh) << '\n';
    out << "again:   " << summary(again) << '\n';
    out << "at rest: " << summary(rested) << '\n';
    recorder.kill();
    recorder.waitForFinished();

    // The first alert of each process: the built-in register sound is the benchmark's tone.
    const QString resources = folder.filePath(QStringLiteral("resources"));
    QDir().mkpath(resources);
    fixtures::writeFile(resources + QStringLiteral("/register.wav"), fixtures::wav(2, 48'000, 2, 24'000));
    QList<double> stalls, times;
    for (int round = 0; round < rounds; ++round) {
        QProcess alert;
        alert.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        alert.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-alert"), resources});
        if (!alert.waitForFinished(120'000) || alert.exitCode() != 0) {
            stalls.append(-1);
            times.append(-1);
            continue;
        }
        const QList<QByteArray> figures = alert.readAllStandardOutput().trimmed().split(' ');
        stalls.append(figures.value(0).toDouble());
        times.append(figures.value(1, "-1").toDouble());
    }
    out << "first alert, longest stall of the main thread: " << summary(stalls) << '\n';
    out << "first alert, heard after:                      " << summary(times) << '\n';
    return heard(fresh) && heard(again) && heard(rested) && heard(stalls) && heard(times) ? 0 : 1;
}
