// How soon an order sound starts: the time from play() to its first sample heard at the sound
// server's output, on a sound server of the benchmark's own (PulseAudio, a null sink, its monitor
// recorded with a 5 ms latency; the figures include that delivery). Three cases, each repeated:
// - fresh: a new output, which connects to the server first;
// - at rest: the same output a few seconds after its last sound, once its stream has closed (the
//   recorder keeps the null sink awake: a real device's own wake-up is not counted);
// - right after: the same output as soon as the last sound has been heard.
// Usage: bench_sound_start [rounds] (default 10); run inside tests/support/hermetic-run.
#include "bench_support.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/audio/sound_clip.h"
#include "support/audio_fixtures.h"
#include "support/sound_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>

using namespace trelbo;

namespace {

// The monitor's first sample above a tenth of full scale after play(), in milliseconds after it.
double heardAfter(AudioSinkOutput& output, const SoundClip& clip, QProcess& recorder)
{
    recorder.readAll();
    QElapsedTimer clock;
    clock.start();
    if (!output.play(clip, 1.0f))
        return -1;
    while (recorder.waitForReadyRead(10'000)) {
        const double arrived = double(clock.nsecsElapsed()) / 1e6;
        const QByteArray data = recorder.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(data.constData());
        const qsizetype count = data.size() / 2;
        for (qsizetype i = 0; i < count; ++i) {
            if (std::abs(int(samples[i])) > 3'276) {
                // The samples after it in this delivery were recorded after it.
                const double after = double(count - i) / 2 / 48.0;
                return std::max(0.0, arrived - after);
            }
        }
    }
    return -1;
}

QString summary(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty() || values.first() < 0)
        return QStringLiteral("failed");
    return QStringLiteral("median %1 ms, min %2, max %3")
        .arg(bench::milliseconds(values[values.size() / 2]), bench::milliseconds(values.first()),
             bench::milliseconds(values.last()));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 10;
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
    recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=trelbo_null.monitor"), QStringLiteral("--raw"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                             QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=5")});
    if (!recorder.waitForStarted() || !recorder.waitForReadyRead(30'000))
        return 1;

    QList<double> fresh, rested, after;
    for (int round = 0; round < rounds; ++round) {
        AudioSinkOutput output;
        fresh.append(heardAfter(output, clip, recorder));
        QThread::msleep(600); // the sound plays out
        after.append(heardAfter(output, clip, recorder));
        QThread::msleep(5'000); // the stream closed
        rested.append(heardAfter(output, clip, recorder));
        QThread::msleep(600);
        output.stop();
    }
    QTextStream out(stdout);
    out << "fresh:       " << summary(fresh) << '\n';
    out << "right after: " << summary(after) << '\n';
    out << "at rest:     " << summary(rested) << '\n';
    return 0;
}
