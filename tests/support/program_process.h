#pragma once

// The real program (the end-to-end build) started as a user starts it: the test's environment with
// some variables set or removed, its output joining the test's (its error output kept as well). At
// the end it is asked to stop, then killed if it does not, by its own process id.

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdio>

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
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this] { takeErrors(); });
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

    // What the program wrote to its error output so far.
    QByteArray errorOutput()
    {
        takeErrors();
        return m_errors;
    }

private:
    void takeErrors()
    {
        const QByteArray bytes = process.readAllStandardError();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        m_errors += bytes;
    }

    QByteArray m_errors;
};

} // namespace trelbo::test
