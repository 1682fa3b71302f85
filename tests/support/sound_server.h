#pragma once

// A sound server of the test's own: PulseAudio with one null sink (48 kHz, stereo, 16-bit), on a
// socket in a folder of the test, never found by the machine's other programs. It suspends its
// sink one second after the last stream or recorder leaves. The clients the test starts (and the
// program under test, through PULSE_SERVER) reach it alone; none may start a server of its own
// (PULSE_CLIENTCONFIG: no autospawn). Stopped (killed), paused and resumed by its own process id.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>
#include <csignal>
#include <cstdlib>

namespace trelbo::test {

class SoundServer {
public:
    // Points this process's sound clients at the server in `folder`, which it does not start.
    explicit SoundServer(const QString& folder) : m_folder(folder)
    {
        QFile config(m_folder + QStringLiteral("/server.pa"));
        if (config.open(QIODevice::WriteOnly)) {
            config.write("load-module module-null-sink sink_name=trelbo_null rate=48000 channels=2 format=s16le\n"
                         "set-default-sink trelbo_null\n"
                         "load-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(socket()) + "\n"
                         "load-module module-suspend-on-idle timeout=1\n");
        }
        QFile client(m_folder + QStringLiteral("/client.conf"));
        if (client.open(QIODevice::WriteOnly))
            client.write("autospawn = no\n");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket()));
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(m_folder + QStringLiteral("/client.conf")));
    }
    ~SoundServer() { stop(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    QString socket() const { return m_folder + QStringLiteral("/native"); }

    // Starts the server and waits until it takes clients.
    bool start()
    {
        stop();
        const QString log = m_folder + QStringLiteral("/server.log");
        QFile::remove(log);
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
        // Nothing of the test's session: no bus to register on.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.remove(QStringLiteral("DISPLAY"));
        m_process->setProcessEnvironment(environment);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
        m_process->start(QStringLiteral("pulseaudio"),
                         {QStringLiteral("-n"), QStringLiteral("-F"), m_folder + QStringLiteral("/server.pa"),
                          QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                          QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=newfile:") + log,
                          QStringLiteral("--log-level=info")});
        const auto started = [&] {
            QFile file(log);
            return m_process->state() == QProcess::NotRunning
                   || (file.open(QIODevice::ReadOnly) && file.readAll().contains("Daemon startup complete."));
        };
        if (!QTest::qWaitFor(started, 60'000) || m_process->state() == QProcess::NotRunning) {
            QFile file(log);
            qWarning("sound server did not start:\n%s", file.open(QIODevice::ReadOnly) ? file.readAll().constData() : "");
            return false;
        }
        return true;
    }

    // Stops the server where it stands (SIGSTOP), as a hung server is: its socket still takes
    // connections, and nothing answers them until resume().
    bool pause() { return signal(SIGSTOP); }
    bool resume() { return signal(SIGCONT); }

    // Ends the server at once, as a crash would.
    void kill()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished();
        m_process.reset();
    }
    void stop() { kill(); }

    // `pactl` against this server: its output, empty when it fails.
    QByteArray control(const QStringList& arguments) const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), arguments);
        if (!pactl.waitForFinished(30'000) || pactl.exitCode() != 0)
            return {};
        return pactl.readAllStandardOutput();
    }

    // The sink's state ("RUNNING", "IDLE", "SUSPENDED"); empty when the server does not answer.
    QByteArray sinkState() const
    {
        const QList<QByteArray> fields = control({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                                             .trimmed()
                                             .split('\t');
        return fields.size() >= 5 ? fields.at(4).trimmed() : QByteArray();
    }
    // How many streams play into the server.
    int streams() const
    {
        const QByteArray inputs =
            control({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed();
        return inputs.isEmpty() ? 0 : int(inputs.count('\n')) + 1;
    }

private:
    bool signal(int number)
    {
        return m_process && m_process->processId() > 0 && ::kill(pid_t(m_process->processId()), number) == 0;
    }

    QString m_folder;
    std::unique_ptr<QProcess> m_process;
};

// What the server's sink plays, recorded from its monitor (48 kHz, stereo, 16-bit) from the
// moment start() returns.
class MonitorRecording {
public:
    MonitorRecording() = default;
    ~MonitorRecording() { stop(); }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool start()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("-v"), QStringLiteral("--device=trelbo_null.monitor"), QStringLiteral("--raw"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                         QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
        QByteArray log;
        const QDeadlineTimer deadline(60'000);
        while (!log.contains("Stream successfully created")) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()
                || !m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                return false;
            log += m_process.readAllStandardError();
        }
        m_process.setReadChannel(QProcess::StandardOutput);
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    // Takes what came so far.
    void drain()
    {
        m_process.readAllStandardError();
        m_samples += m_process.readAllStandardOutput();
    }
    // Marks the recording's end so far; loudness() counts from the last mark.
    void mark()
    {
        drain();
        m_mark = m_samples.size();
    }
    // The loudest sample since the mark, 0 to 1.
    double loudness()
    {
        drain();
        int peak = 0;
        const auto* samples = reinterpret_cast<const qint16*>(m_samples.constData() + m_mark);
        const qsizetype count = (m_samples.size() - m_mark) / 2;
        for (qsizetype i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        return peak / 32768.0;
    }

private:
    QProcess m_process;
    QByteArray m_samples;
    qsizetype m_mark = 0;
};

} // namespace trelbo::test
