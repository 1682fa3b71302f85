#include "platform/desktop/launch_activation.h"

#include <QProcess>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

// The launcher's token is good for one activation: once the program has taken it, nothing it
// starts (the browser it opens for sign-in, say) inherits it.
class LaunchTokenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        qunsetenv("DESKTOP_STARTUP_ID");
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

    void theTokenIsTakenOnce_data()
    {
        QTest::addColumn<QByteArray>("startupId");  // empty: unset
        QTest::addColumn<QByteArray>("activation"); // empty: unset
        QTest::addColumn<QString>("token");
        QTest::newRow("activation token only") << QByteArray() << QByteArray("wayland-42") << u"wayland-42"_s;
        QTest::newRow("startup id first") << QByteArray("app_TIME7") << QByteArray("wayland-42") << u"app_TIME7"_s;
        QTest::newRow("startup id only") << QByteArray("app_TIME7") << QByteArray() << u"app_TIME7"_s;
        QTest::newRow("none") << QByteArray() << QByteArray() << QString();
    }

    void theTokenIsTakenOnce()
    {
        QFETCH(QByteArray, startupId);
        QFETCH(QByteArray, activation);
        QFETCH(QString, token);
        if (!startupId.isEmpty())
            qputenv("DESKTOP_STARTUP_ID", startupId);
        if (!activation.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", activation);

        QCOMPARE(takeLaunchToken(), token);
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        // Qt's xcb platform takes the startup id for the first window itself.
        QCOMPARE(qgetenv("DESKTOP_STARTUP_ID"), startupId);

        // What a child of the program sees.
        QProcess child;
        child.start(u"env"_s, QStringList());
        QVERIFY(child.waitForFinished());
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        QVERIFY(std::none_of(lines.begin(), lines.end(),
                             [](const QByteArray& line) { return line.startsWith("XDG_ACTIVATION_TOKEN="); }));
    }
};

QTEST_GUILESS_MAIN(LaunchTokenTest)
#include "tst_launch_token.moc"
