#include "platform/desktop/running_editions.h"

#include "platform/file_io.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace trelbo {

using namespace Qt::StringLiterals;

namespace {

// /proc files report size 0 and are read to their end; these limits fit what they hold.
constexpr qint64 commLimit = 64;
constexpr qint64 statLimit = 4096;
constexpr qint64 environLimit = 256 * 1024;

// The numeric entries of a folder, by ascending value, each with its name.
QList<std::pair<qint64, QString>> processFolders(const QString& root)
{
    QList<std::pair<qint64, QString>> result;
    DIR* dir = ::opendir(QFile::encodeName(root).constData());
    if (dir == nullptr)
        return result;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        qint64 pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (name.empty() || name.front() == '-' || error != std::errc() || end != name.data() + name.size()
            || pid <= 0)
            continue;
        result.append({pid, QString::fromLatin1(name.data(), qsizetype(name.size()))});
    }
    ::closedir(dir);
    std::sort(result.begin(), result.end());
    return result;
}

// A process that has ended but is not yet reaped. The state follows the last ")" of `stat`: the
// name before it may itself hold ") Z". An unreadable or malformed file counts as gone.
bool endedOrGone(const QString& folder)
{
    const CappedRead read = readCapped(folder + u"/stat"_s, statLimit);
    if (!read.ok())
        return true;
    const qsizetype close = read.bytes.lastIndexOf(')');
    if (close < 0 || close + 2 >= read.bytes.size() || read.bytes[close + 1] != ' ')
        return true;
    const char state = read.bytes[close + 2];
    return state == 'Z' || state == 'X';
}

// An X display name ("[host]:number[.screen]") as the server it reaches: the host (none for this
// machine, which "unix", "localhost" and the loopback addresses name as well) and the display
// number; none when it is not such a name.
std::optional<std::pair<QString, int>> displayServer(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QStringView host = name.first(colon);
    if (host == u"unix" || host == u"localhost" || host == u"127.0.0.1" || host == u"::1" || host == u"[::1]")
        host = {};
    QStringView number = name.sliced(colon + 1);
    if (const qsizetype dot = number.indexOf(u'.'); dot >= 0)
        number = number.first(dot);
    bool ok = false;
    const int value = number.toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return std::pair(host.toString(), value);
}

} // namespace

struct RunningEditions::Watch {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

RunningEditions::RunningEditions(QStringList busNames, QStringList processNames, Environment environment,
                                 QObject* parent)
    : QObject(parent)
    , m_busNames(std::move(busNames))
    , m_processNames(std::move(processNames))
    , m_environment(std::move(environment))
{
    if (m_environment.scheduler == nullptr)
        m_environment.scheduler = &QtScheduler::instance();
    if (m_environment.bus && m_environment.bus->isConnected() && !m_busNames.isEmpty()) {
        m_busWatcher = new QDBusServiceWatcher(this);
        m_busWatcher->setConnection(*m_environment.bus);
        m_busWatcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_busWatcher->setWatchedServices(m_busNames);
        connect(m_busWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &RunningEditions::changed);
    }
}

RunningEditions::~RunningEditions()
{
    clearWatches();
}

QList<RunningEdition> RunningEditions::scan()
{
    QList<RunningEdition> found = scanBus();
    found.append(scanProcesses());
    watch(found);
    m_last = found;
    return found;
}

std::optional<QString> RunningEditions::processName(const QString& folder) const
{
    const CappedRead read = readCapped(folder + u"/comm"_s, commLimit);
    if (!read.ok())
        return std::nullopt;
    QByteArray name = read.bytes;
    if (name.endsWith('\n'))
        name.chop(1);
    return QString::fromUtf8(name);
}

// Whether the process in `folder` shows on this program's display. Its environment names the
// display it was started for; one that cannot be read is taken to be here.
bool RunningEditions::onThisDisplay(const QString& folder) const
{
    const std::optional<std::pair<QString, int>> ours = displayServer(m_environment.display);
    if (!ours)
        return true;
    const CappedRead read = readCapped(folder + u"/environ"_s, environLimit);
    if (!read.ok())
        return true;
    for (const QByteArray& entry : read.bytes.split('\0')) {
        if (entry.startsWith("DISPLAY="))
            return displayServer(QString::fromLocal8Bit(entry.sliced(8))) == ours;
    }
    return false;
}

QList<RunningEdition> RunningEditions::scanBus() const
{
    QList<RunningEdition> found;
    if (!m_environment.bus || !m_environment.bus->isConnected())
        return found;
    QDBusConnectionInterface* bus = m_environment.bus->interface();
    if (bus == nullptr)
        return found;
    for (const QString& busName : m_busNames) {
        const QDBusReply<bool> registered = bus->isServiceRegistered(busName);
        if (!registered.isValid() || !registered.value())
            continue;
        const QDBusReply<uint> owner = bus->servicePid(busName);
        const qint64 pid = owner.isValid() ? qint64(owner.value()) : 0;
        if (pid == m_environment.selfPid)
            continue; // our own single-instance name
        RunningEdition edition{pid, busName, {}, std::nullopt};
        if (pid > 0) {
            const QString folder = m_environment.procRoot + u'/' + QString::fromLatin1(std::to_string(pid));
            if (!onThisDisplay(folder))
                continue;
            edition.name = processName(folder);
            edition.executable = edition.name.value_or(QString());
        }
        found.append(edition);
    }
    return found;
}

QList<RunningEdition> RunningEditions::scanProcesses() const
{
    QList<RunningEdition> found;
    if (m_processNames.isEmpty())
        return found;
    for (const auto& [pid, entry] : processFolders(m_environment.procRoot)) {
        if (pid == m_environment.selfPid)
            continue;
        const QString folder = m_environment.procRoot + u'/' + entry;
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != m_environment.uid)
            continue;
        const std::optional<QString> name = processName(folder);
        if (!name || !m_processNames.contains(*name) || endedOrGone(folder) || !onThisDisplay(folder))
            continue;
        found.append(RunningEdition{pid, QString(), *name, *name});
    }
    return found;
}

void RunningEditions::watch(const QList<RunningEdition>& found)
{
    clearWatches();
    QList<qint64> busOwners;
    for (const RunningEdition& edition : found) {
        if (!edition.busName.isEmpty())
            busOwners.append(edition.pid);
    }
    bool rescanNeeded = false;
    for (const RunningEdition& edition : found) {
        if (!edition.busName.isEmpty() || busOwners.contains(edition.pid))
            continue; // the bus tells when its owner goes
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(edition.pid), 0u));
        if (fd < 0) {
            rescanNeeded = true;
            continue;
        }
        // A pidfd turns readable once its process has ended.
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            Q_EMIT changed();
        });
        m_watches.append(Watch{fd, notifier});
    }
    if (rescanNeeded) {
        m_rescan = m_environment.scheduler->singleShot(rescanInterval, this, [this] { rescan(); },
                                                       Qt::CoarseTimer);
    }
}

void RunningEditions::clearWatches()
{
    m_rescan.cancel();
    for (const Watch& watch : std::as_const(m_watches)) {
        watch.notifier->setEnabled(false);
        watch.notifier->deleteLater(); // may be the sender of the signal being handled
        ::close(watch.fd);
    }
    m_watches.clear();
}

void RunningEditions::rescan()
{
    const QList<RunningEdition> before = m_last;
    if (scan() != before)
        Q_EMIT changed();
}

} // namespace trelbo
