#include "platform/browser_opener.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QUrl page(u"https://trelbo.example/native/sign-in?id=abc_DEF-123"_s);

// An opener that writes the address it was given to `record`, then exits with `status`.
QString writeOpener(const QTemporaryDir& dir, int status)
{
    const QString path = dir.filePath(u"opener"_s);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\nprintf %s \"$1\" > \"" + QFile::encodeName(dir.filePath(u"record"_s)) + "\"\nexit "
                 + QByteArray::number(status) + "\n");
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray recorded(const QTemporaryDir& dir)
{
    QFile file(dir.filePath(u"record"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The browser is opened by another program: whether it could is known only when that program
// fails, which may come well after it started.
class BrowserOpenerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anOpenerThatFailsRefusesThePage_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("no browser (xdg-open's 3)") << 3;
        QTest::newRow("the action failed (xdg-open's 4)") << 4;
    }

    void anOpenerThatFailsRefusesThePage()
    {
        QFETCH(int, status);
        QTemporaryDir dir;
        BrowserOpener browser(writeOpener(dir, status));
        QSignalSpy refused(&browser, &BrowserOpener::refused);
        QVERIFY(browser.open(page));
        QVERIFY(refused.wait(30'000));
        QCOMPARE(refused.first().first().toUrl(), page);
        QCOMPARE(recorded(dir), page.toString(QUrl::FullyEncoded).toUtf8());
    }

    void anOpenerThatWorksGetsThePage()
    {
        QTemporaryDir dir;
        BrowserOpener browser(writeOpener(dir, 0));
        QSignalSpy refused(&browser, &BrowserOpener::refused);
        QVERIFY(browser.open(page));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(dir), page.toString(QUrl::FullyEncoded).toUtf8(), 30'000);
        QCOMPARE(refused.count(), 0);
    }

    void nothingToOpenWith()
    {
        QTemporaryDir dir;
        // An opener that cannot start: refused once it fails.
        BrowserOpener missing(dir.filePath(u"no-such-opener"_s));
        QSignalSpy refused(&missing, &BrowserOpener::refused);
        QVERIFY(missing.open(page));
        QVERIFY(refused.wait(30'000));
        // No xdg-open on PATH: refused at once.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        BrowserOpener none;
        QVERIFY(!none.open(page));
        qputenv("PATH", path);
    }
};

QTEST_GUILESS_MAIN(BrowserOpenerTest)
#include "tst_browser_opener.moc"
