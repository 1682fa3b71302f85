/*
 * Checks when choosePlatform picks xcb: the variables point to a Wayland session, DISPLAY is not
 * empty, and neither QT_QPA_PLATFORM nor a platform argument has already decided. Rows from
 * choice_data give variables, arguments and the expected answer; choice builds an environment from
 * them and compares the result.
 */
#include "platform/desktop/platform_choice.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

using Variables = QList<std::pair<QString, QString>>;
Q_DECLARE_METATYPE(std::optional<QString>)

class PlatformChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> xcb = u"xcb"_s;
        // Holds no value, which is not equal to an optional holding an empty string: no platform
        // is picked.
        const std::optional<QString> none;
        const QStringList plain{u"Trelbo"_s};
        const std::pair<QString, QString> display{u"DISPLAY"_s, u":0"_s};
        const std::pair<QString, QString> wayland{u"WAYLAND_DISPLAY"_s, u"wayland-0"_s};
        const std::pair<QString, QString> waylandSession{u"XDG_SESSION_TYPE"_s, u"wayland"_s};

        QTest::newRow("Wayland with XWayland") << Variables{wayland, display} << plain << xcb;
        // WAYLAND_DISPLAY is missing here, so the session type alone has to be enough.
        QTest::newRow("Wayland session type with XWayland") << Variables{waylandSession, display} << plain << xcb;
        QTest::newRow("empty platform variable is unset")
            << Variables{wayland, display, {u"QT_QPA_PLATFORM"_s, QString()}} << plain << xcb;
        QTest::newRow("offscreen kept")
            << Variables{wayland, display, {u"QT_QPA_PLATFORM"_s, u"offscreen"_s}} << plain << none;
        QTest::newRow("-platform wayland kept")
            << Variables{wayland, display} << QStringList{u"Trelbo"_s, u"-platform"_s, u"wayland"_s} << none;
        QTest::newRow("--platform wayland kept")
            << Variables{wayland, display} << QStringList{u"Trelbo"_s, u"--platform"_s, u"wayland"_s} << none;
        QTest::newRow("Wayland without DISPLAY") << Variables{wayland} << plain << none;
        // DISPLAY is present but empty, so testing only for its presence would give xcb here.
        QTest::newRow("Wayland with an empty DISPLAY")
            << Variables{wayland, {u"DISPLAY"_s, QString()}} << plain << none;
        QTest::newRow("plain X11") << Variables{display, {u"XDG_SESSION_TYPE"_s, u"x11"_s}} << plain << none;
        QTest::newRow("nothing") << Variables{} << plain << none;
    }

    void choice()
    {
        QFETCH(Variables, variables);
        QFETCH(QStringList, arguments);
        // Starts empty, not as a copy of the system's, so the session running the test cannot
        // change a row's result.
        QProcessEnvironment environment;
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        // QTEST fetches the expected value by column name, which must match the one added in
        // choice_data.
        QTEST(choosePlatform(environment, arguments), "expected");
    }
};

QTEST_GUILESS_MAIN(PlatformChoiceTest)
#include "tst_platform_choice.moc"
