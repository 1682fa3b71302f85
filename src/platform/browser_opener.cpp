/*
 * Runs the opener program once per page, each run in a QProcess owned by the BrowserOpener. A page
 * that cannot be tried makes open() return false; once a process exists, its failure is told by
 * refused() instead. The process deletes itself when it ends, or the destructor kills it.
 */
#include "platform/browser_opener.h"

#include <QProcess>
#include <QStandardPaths>

namespace trelbo {

BrowserOpener::BrowserOpener(QString opener, QObject* parent) : QObject(parent), m_opener(std::move(opener)) {}

BrowserOpener::~BrowserOpener()
{
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Cut off first, since a killed process ends as a crash and its handler would emit
        // refused() from an object being destroyed.
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished();
    }
}

bool BrowserOpener::open(const QUrl& page)
{
    const QString program =
        m_opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : m_opener;
    if (program.isEmpty() || !page.isValid())
        return false;
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({page.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process, page](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            Q_EMIT refused(page);
    });
    // A program that never started emits no finished(), so it is dealt with here. A crash emits
    // both signals and is left to finished(), which keeps refused() to one per page.
    connect(process, &QProcess::errorOccurred, this, [this, process, page](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        Q_EMIT refused(page);
    });
    process->start();
    return true;
}

} // namespace trelbo
