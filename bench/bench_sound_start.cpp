// How soon an order sound starts: the time from play() to its first sample heard at the sound
// server's output, on a sound server of the benchmark's own (PulseAudio, a null sink, its monitor
// recorded with a 5 ms latency; the figures include that delivery). Three cases, each repeated:
// - fresh: a new output, which connects to the server first;
// - at rest: the same output a few seconds after its last sound, once its stream has closed (the
//   recorder keeps the null sink awake: a real device's own wake-up is not counted);
// - again: the same output a second after its last sound ended, its stream still open.
// Usage: bench_sound_start [rounds] (default 10) or --smoke (one round, the test that the
// benchmark runs); run inside tests/support/hermetic-run. Fails when a case heard no sound.
#include "bench_support.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/audio/sound_clip.h"
#include "support/audio_fixtures.h"
#include "support/sound_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

using namespace trelbo;

namespace {

// The monitor's first sample above a tenth of full scale after play(), in milliseconds of the
// recording after it: counted in the recording's own samples from the last one read when play()
// was called, so the machine's load does not stretch it; it includes the audio the recorder had
// not yet handed over then (at most its 5 ms latency, as a rule).
double heardAfter(AudioSinkOutput& output, const SoundClip& clip, QProcess& recorder)
{
    recorder.readAll();
    if (!output.play(clip, 1.0f))
        return -1;
    qint64 frames = 0;
    QElapsedTimer clock;
    clock.start();
    // A bound for a loaded machine, never reached while the sound plays.
    while (clock.elapsed() < 60'000) {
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

    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=trelbo_null.monitor"), QStringLiteral("--raw"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                             QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=5")});
    if (!recorder.waitForStarted() || !recorder.waitForReadyRead(30'000))
        return 1;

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
    return heard(fresh) && heard(again) && heard(rested) ? 0 : 1;
}
