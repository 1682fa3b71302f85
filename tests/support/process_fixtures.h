#pragma once

// Processes for the tests that look for other running copies of the program: a fake /proc tree,
// and a real process under one of the program's names.

#include "platform/file_io.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

namespace trelbo::test {

// Process ids beyond any kernel's pid_max: no real process answers for them.
inline constexpr qint64 unusedPid = 999999000;

// A fake /proc: one folder per process holding its comm and stat files.
struct ProcTree {
    QTemporaryDir dir;

    QString path() const { return dir.path(); }

    // The process's folder; empty when it could not be made. A null `comm` leaves the file out;
    // `statName` is the name that stat shows, by default the comm without its newline.
    QString add(qint64 pid, QByteArrayView comm, char state = 'S', QByteArrayView statName = {})
    {
        const QString folder = dir.path() + u'/' + QString::fromStdString(std::to_string(pid));
        if (!QDir().mkdir(folder))
            return {};
        const QByteArray name = statName.isNull() ? comm.toByteArray().trimmed() : statName.toByteArray();
        const QByteArray stat = QByteArray::fromStdString(std::to_string(pid)) + " (" + name + ") " + state
                                + " 1 1 1 0 -1 4194560 100 0 0 0\n";
        if (!comm.isNull() && writeAtomically(folder + QStringLiteral("/comm"), comm) != 0)
            return {};
        if (writeAtomically(folder + QStringLiteral("/stat"), stat) != 0)
            return {};
        return folder;
    }

    // The process's environment as /proc shows it: NUL-separated NAME=value entries.
    bool setEnvironment(qint64 pid, const QByteArray& environ)
    {
        const QString folder = dir.path() + u'/' + QString::fromStdString(std::to_string(pid));
        return writeAtomically(folder + QStringLiteral("/environ"), environ) == 0;
    }
};

// A copy of /bin/sleep under another name, sleeping until killed: a real process whose kernel
// name (comm) is that name.
struct NamedProcess {
    QTemporaryDir dir;
    QProcess process;

    bool start(const QString& name, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        const QString path = dir.path() + u'/' + name;
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path)
            || !QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner))
            return false;
        process.setProcessEnvironment(environment);
        process.start(path, {QStringLiteral("600")});
        return process.waitForStarted();
    }
    qint64 pid() const { return process.processId(); }

    ~NamedProcess()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace trelbo::test
