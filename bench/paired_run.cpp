/*
 * Prepares what a benchmarked program starts from, then plays the service's side of its live
 * connection. The constructor lays out private folders and writes the settings, so it has to
 * finish before the program is started with environment(), which points at those folders and at
 * the harness. After that connect() waits for the program's socket, and sendOrder() writes to that
 * first socket, so it belongs after a connect() that returned true.
 */
#include "paired_run.h"

#include "platform/user_defaults.h"
#include "program_probe.h"

#include <QDir>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace trelbo::bench {

using namespace accounttest;

PairedRun::PairedRun(bool paired, const QString& style)
{
    for (const QString& folder : {u"home"_s, u"config"_s, u"data"_s, u"cache"_s, u"runtime"_s})
        QDir(m_folders.path()).mkpath(folder);
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(m_folders.filePath(u"runtime"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner);
    UserDefaults defaults(m_folders.filePath(u"config"_s), u"dev.trelbo.mac"_s);
    if (!style.isEmpty())
        defaults.set(u"orderStyle"_s, style);
    if (!paired)
        return;
    // One key fills both scopes below, so they name the same session.
    const QString key = harness.keepPairedSessionInKeyring(m_cursor);
    defaults.set(u"setupStarted"_s, true);
    defaults.set(u"setupTestedScope"_s, key);
    defaults.set(u"setupFinishedScope"_s, key);
}

QStringList PairedRun::environment(const XServer& server, double ratio, FontSet fonts) const
{
    const QString root = m_folders.path();
    QStringList environment{u"HOME="_s + root + u"/home"_s,
                            u"XDG_CONFIG_HOME="_s + root + u"/config"_s,
                            u"XDG_DATA_HOME="_s + root + u"/data"_s,
                            u"XDG_CACHE_HOME="_s + root + u"/cache"_s,
                            u"XDG_RUNTIME_DIR="_s + root + u"/runtime"_s,
                            u"DISPLAY="_s + server.display(),
                            u"QT_QPA_PLATFORM=xcb"_s,
                            u"WAYLAND_DISPLAY="_s,
                            u"TRELBO_TEST_API_ORIGIN="_s + harness.origin(),
                            fontEnvironment(fonts)};
    // At a ratio of 1 the bare name makes Program drop an inherited scale factor; 2 gives
    // QT_SCALE_FACTOR=2.
    environment.append(ratio != 1 ? u"QT_SCALE_FACTOR="_s + number(ratio, 0) : u"QT_SCALE_FACTOR="_s);
    return environment;
}

bool PairedRun::connect(int timeoutMs)
{
    if (!harness.fake.waitForSockets(1, timeoutMs))
        return false;
    return harness.send(0, harness.ready()) != nullptr;
}

void PairedRun::sendOrder()
{
    // The cursor starts at 3, so the first order carries 4 and the next 5.
    ++m_cursor;
    const NativeEvent event = samples::event(m_cursor, harness.now() - 500, m_cursor);
    harness.stream.append(event);
    harness.fake.sockets().first()->sendText(
        QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact));
}

} // namespace trelbo::bench
