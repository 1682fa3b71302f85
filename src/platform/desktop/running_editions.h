#pragma once

#include "platform/scheduler.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

class QDBusServiceWatcher;
class QSocketNotifier;

namespace trelbo {

// Another running copy of the program, found by a session-bus name it owns or by its process name.
struct RunningEdition {
    qint64 pid = 0;              // 0 when the bus would not tell the owner's process
    QString busName;             // the well-known name it owns; empty when found by process name
    QString executable;          // its process name (the kernel's comm); empty when unreadable
    std::optional<QString> name; // what to call it: the process name; none when unreadable

    bool operator==(const RunningEdition&) const = default;
};

// Where RunningEditions looks; tests point it at their own tree, bus and scheduler.
struct RunningEditionsEnvironment {
    QString procRoot = QStringLiteral("/proc");
    uid_t uid = ::getuid();                 // only processes of this user count
    qint64 selfPid = ::getpid();            // this process, never listed
    std::optional<QDBusConnection> bus = QDBusConnection::sessionBus(); // none: no bus names
    Scheduler* scheduler = nullptr;         // none: the Qt scheduler
    // The X display this program shows on: a copy whose environment names another display (or
    // none) draws on another screen and does not count. Empty: every copy counts.
    QString display = qEnvironmentVariable("DISPLAY");
};

// The other running editions of the program: owners of given session-bus names, and processes of
// the same user with given process names (/proc shows every user's processes; another user's copy
// on a shared machine holds nothing on this user's screen), in both cases only on this program's X
// display (a copy on another display, a test's Xvfb say, draws on another screen). Notices that the list may have
// changed come as changed(): from the bus when a watched name changes owner, and for each process
// the last scan found only by its name, when it ends (a pidfd), or, where the kernel gives no
// pidfd, from a coarse re-scan every few seconds while such a process stands. Nothing runs while
// nothing is found. Main thread only.
class RunningEditions final : public QObject {
    Q_OBJECT
public:
    using Environment = RunningEditionsEnvironment;
    static constexpr std::chrono::milliseconds rescanInterval{5000};

    RunningEditions(QStringList busNames, QStringList processNames, Environment environment,
                    QObject* parent = nullptr);
    ~RunningEditions() override;

    // Every edition running now other than this process: the owners of the bus names in the order
    // given, then this user's processes (not zombies) with one of the process names, by ascending
    // process id. A process can appear twice, by its bus name and by its process name. Replaces
    // the watches of the previous scan with watches of this one.
    QList<RunningEdition> scan();

Q_SIGNALS:
    void changed();

private:
    struct Watch;
    QList<RunningEdition> scanBus() const;
    QList<RunningEdition> scanProcesses() const;
    std::optional<QString> processName(const QString& folder) const;
    bool onThisDisplay(const QString& folder) const;
    void watch(const QList<RunningEdition>& found);
    void clearWatches();
    void rescan();

    QStringList m_busNames;
    QStringList m_processNames;
    Environment m_environment;
    QDBusServiceWatcher* m_busWatcher = nullptr;
    QList<Watch> m_watches;
    ScheduledCall m_rescan;
    QList<RunningEdition> m_last;
};

} // namespace trelbo
