#pragma once

// The real program (the end-to-end build) started as a user starts it: the test's environment with
// some variables set or removed, its output joining the test's. At the end it is asked to stop,
// then killed if it does not, by its own process id.

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace trelbo::test {

struct ProgramProcess {
    QProcess process;

    ProgramProcess(const QString& program, const QStringList& arguments, const QHash<QString, QString>& set = {},
                   const QStringList& removed = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            environment.insert(it.key(), it.value());
        for (const QString& name : removed)
            environment.remove(name);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
    }
    ~ProgramProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished();
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
};

} // namespace trelbo::test
