#include "app/controls/launch_at_login.h"
#include "app/controls/login_item_view.h"
#include "app/controls/notice.h"
#include "app/controls/switch_toggle.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/controls/xdg_login_item_service.h"
#include "model/texts.h"
#include "support/file_checks.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LoginItemStatus)

namespace {

// A login-item service whose status a test sets, and which records every call.
class FakeLoginItems final : public LoginItemService {
public:
    LoginItemStatus current = LoginItemStatus::disabled;
    bool registerWorks = true;
    bool unregisterWorks = true;
    // The status a successful call leaves; none keeps the current one.
    std::optional<LoginItemStatus> afterRegister = LoginItemStatus::enabled;
    std::optional<LoginItemStatus> afterUnregister = LoginItemStatus::disabled;
    int registers = 0;
    int unregisters = 0;
    int settingsOpened = 0;

    LoginItemStatus status() const override { return current; }
    bool register_() override
    {
        ++registers;
        if (registerWorks && afterRegister)
            current = *afterRegister;
        return registerWorks;
    }
    bool unregister() override
    {
        ++unregisters;
        if (unregisterWorks && afterUnregister)
            current = *afterUnregister;
        return unregisterWorks;
    }
    void openSettings() override { ++settingsOpened; }
};

struct Login {
    FakeLoginItems* service;
    std::unique_ptr<LaunchAtLogin> login;
};

Login makeLogin(LoginItemStatus status)
{
    auto service = std::make_unique<FakeLoginItems>();
    service->current = status;
    FakeLoginItems* raw = service.get();
    return {raw, std::make_unique<LaunchAtLogin>(std::move(service))};
}

// This test program: a path that exists, as a session's own checks want of a program.
QByteArray thisProgram()
{
    return QFile::encodeName(QCoreApplication::applicationFilePath());
}

BundleInfo bundle(const QString& identifier, bool staging = false)
{
    QJsonObject keys{{u"CFBundleIdentifier"_s, identifier}};
    if (staging)
        keys.insert(u"TrelboEnvironment"_s, u"staging"_s);
    return BundleInfo(keys);
}

// desktop-file-validate's verdict: its exit status and what it printed.
std::pair<int, QString> validate(const QString& path)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral(DESKTOP_FILE_VALIDATE), {path});
    if (!validator.waitForFinished(20'000))
        return {-1, u"did not finish"_s};
    return {validator.exitCode(), QString::fromUtf8(validator.readAll())};
}

bool shown(const QWidget* widget, const QWidget& within)
{
    return widget->isVisibleTo(&within);
}

} // namespace

class LaunchAtLoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawStatuses_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<LoginItemStatus>("status");
        QTest::newRow("0") << 0 << LoginItemStatus::disabled;
        QTest::newRow("1") << 1 << LoginItemStatus::enabled;
        QTest::newRow("2") << 2 << LoginItemStatus::needsApproval;
        QTest::newRow("3") << 3 << LoginItemStatus::unavailable;
        QTest::newRow("9") << 9 << LoginItemStatus::unavailable;
        QTest::newRow("-1") << -1 << LoginItemStatus::unavailable;
    }

    void rawStatuses()
    {
        QFETCH(int, raw);
        QFETCH(LoginItemStatus, status);
        QCOMPARE(loginItemStatusFromRaw(raw), status);
    }

    void setEnabledCallsOnlyWhatTheStatusNeeds_data()
    {
        QTest::addColumn<LoginItemStatus>("status");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("registers");
        QTest::addColumn<int>("unregisters");
        using S = LoginItemStatus;
        QTest::newRow("on while off") << S::disabled << true << 1 << 0;
        QTest::newRow("on while on") << S::enabled << true << 0 << 0;
        QTest::newRow("on while awaiting approval: no second registration") << S::needsApproval << true << 0 << 0;
        QTest::newRow("on while unavailable, called directly") << S::unavailable << true << 1 << 0;
        QTest::newRow("off while on") << S::enabled << false << 0 << 1;
        QTest::newRow("off while awaiting approval") << S::needsApproval << false << 0 << 1;
        QTest::newRow("off while off") << S::disabled << false << 0 << 0;
        QTest::newRow("off while unavailable") << S::unavailable << false << 0 << 0;
    }

    void setEnabledCallsOnlyWhatTheStatusNeeds()
    {
        QFETCH(LoginItemStatus, status);
        QFETCH(bool, on);
        QFETCH(int, registers);
        QFETCH(int, unregisters);
        Login login = makeLogin(status);
        // The status is re-read after the change, never guessed from the request.
        login.service->afterRegister = LoginItemStatus::needsApproval;
        login.service->afterUnregister = LoginItemStatus::unavailable;
        QSignalSpy statuses(login.login.get(), &LaunchAtLogin::statusChanged);
        QSignalSpy messages(login.login.get(), &LaunchAtLogin::messageChanged);
        login.login->setEnabled(on);
        QCOMPARE(login.service->registers, registers);
        QCOMPARE(login.service->unregisters, unregisters);
        const LoginItemStatus expected = registers ? LoginItemStatus::needsApproval
                                         : unregisters ? LoginItemStatus::unavailable
                                                       : status;
        QCOMPARE(login.login->status(), expected);
        QCOMPARE(login.login->message(), std::nullopt);
        // Every change signals, even one that changed nothing.
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(messages.count(), 1);
    }

    void aFailedChangeShowsItsMessageUntilAChangeWorks()
    {
        Login login = makeLogin(LoginItemStatus::disabled);
        login.service->registerWorks = false;
        login.login->setEnabled(true);
        QCOMPARE(login.login->message(), texts::loginChangeFailed.toString());
        QCOMPARE(login.login->status(), LoginItemStatus::disabled);

        // The desktop changed meanwhile: refresh reads it and keeps the message.
        login.service->current = LoginItemStatus::enabled;
        login.login->refresh();
        QCOMPARE(login.login->status(), LoginItemStatus::enabled);
        QCOMPARE(login.login->message(), texts::loginChangeFailed.toString());

        login.service->unregisterWorks = false;
        login.login->setEnabled(false);
        QCOMPARE(login.login->message(), texts::loginChangeFailed.toString());

        // A change with nothing to do works too, and clears it.
        login.login->setEnabled(true);
        QCOMPARE(login.login->message(), std::nullopt);
        QCOMPARE(login.service->registers, 1);
        QCOMPARE(login.service->unregisters, 1);
    }

    void theEntryIsWrittenOwnerOnlyAndRemoved()
    {
        QTemporaryDir home;
        const QString config = home.filePath(u"config"_s);
        XdgLoginItemService service(config, bundle(u"dev.trelbo.mac"_s), u"/opt/Trelbo/Trelbo"_s);
        QCOMPARE(service.path(), config + u"/autostart/dev.trelbo.mac.desktop"_s);
        QCOMPARE(service.status(), LoginItemStatus::disabled);

        QVERIFY(service.register_());
        QCOMPARE(bytesOf(service.path()),
                 "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=Trelbo\n"
                 "Exec=\"/opt/Trelbo/Trelbo\"\n"
                 "TryExec=/opt/Trelbo/Trelbo\n"
                 "Terminal=false\n"
                 "X-GNOME-Autostart-enabled=true\n"
                 "X-GNOME-Autostart-Delay=2\n"
                 "X-KDE-autostart-after=panel\n"
                 "X-LXQt-Need-Tray=true\n");
        QCOMPARE(fileMode(service.path()), mode_t(0600));
        QCOMPARE(fileMode(config), mode_t(0700));
        QCOMPARE(fileMode(service.folder()), mode_t(0700));
        QCOMPARE(folderEntries(service.folder()), QStringList{u"dev.trelbo.mac.desktop"_s});
        QCOMPARE(service.status(), LoginItemStatus::enabled);
        const auto [exit, output] = validate(service.path());
        QVERIFY2(exit == 0, qPrintable(output));

        QVERIFY(service.unregister());
        QVERIFY(!entryExists(service.path()));
        QCOMPARE(service.status(), LoginItemStatus::disabled);
        // A missing file is nothing to remove.
        QVERIFY(service.unregister());
    }

    void theSwitchStartsThisProgramAtLogin()
    {
        // This build's own entry, under the test's XDG config home, for the running executable.
        LaunchAtLogin login;
        LoginItemView view(login);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        const QString entry = xdgConfigHome() + u"/autostart/"_s + BundleInfo::main().string(u"CFBundleIdentifier").value_or(QString())
                              + u".desktop"_s;
        QVERIFY(!entryExists(entry));
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.status(), LoginItemStatus::enabled);
        QVERIFY(view.toggle()->isChecked());
        QCOMPARE(fileMode(entry), mode_t(0600));
        const QByteArray exec = "Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"";
        QVERIFY(bytesOf(entry).split('\n').contains(exec));
        const auto [exit, output] = validate(entry);
        QVERIFY2(exit == 0, qPrintable(output));

        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.status(), LoginItemStatus::disabled);
        QVERIFY(!entryExists(entry));
    }

    void anExistingFolderKeepsItsMode()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir(u"autostart"_s));
        QVERIFY(QFile::setPermissions(home.filePath(u"autostart"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        XdgLoginItemService staging(home.path(), bundle(u"dev.trelbo.mac.staging"_s, true), u"/opt/Trelbo/TrelboStaging"_s);
        QVERIFY(staging.register_());
        QCOMPARE(fileMode(home.filePath(u"autostart"_s)), mode_t(0755));
        QVERIFY(bytesOf(home.filePath(u"autostart/dev.trelbo.mac.staging.desktop"_s)).contains("\nName=Trelbo Staging\n"));
    }

    void statusReadsTheEntry_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: see `kind`
        QTest::addColumn<QString>("kind");       // "file", "missing", "folder", "link"
        QTest::addColumn<LoginItemStatus>("status");
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Trelbo\nExec=\"/opt/Trelbo/Trelbo\"\n";
        using S = LoginItemStatus;
        QTest::newRow("ours") << entry << u"file"_s << S::enabled;
        QTest::newRow("missing") << QByteArray() << u"missing"_s << S::disabled;
        QTest::newRow("hidden") << entry + "Hidden=true\n" << u"file"_s << S::disabled;
        QTest::newRow("hidden, spaced") << entry + "Hidden = true\n" << u"file"_s << S::disabled;
        QTest::newRow("not hidden") << entry + "Hidden=false\n" << u"file"_s << S::enabled;
        QTest::newRow("switched off in GNOME") << entry + "X-GNOME-Autostart-enabled=false\n" << u"file"_s << S::disabled;
        QTest::newRow("keys of another group") << entry + "[Desktop Action x]\nHidden=true\n" << u"file"_s << S::enabled;
        QTest::newRow("a folder at its path") << QByteArray() << u"folder"_s << S::disabled;
        QTest::newRow("a link at its path") << entry << u"link"_s << S::disabled;
        QTest::newRow("junk bytes") << QByteArray("\x00\xff\xfe junk\n=\n[", 12) << u"file"_s << S::disabled;
        QTest::newRow("too large") << entry + QByteArray(70'000, '#') << u"file"_s << S::disabled;
        // Only an entry that starts this program: another copy's (another path) starts that copy.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Trelbo\n";
        QTest::newRow("another copy") << head + "Exec=\"/home/u/old/Trelbo\"\n" << u"file"_s << S::disabled;
        QTest::newRow("ours, unquoted") << head + "Exec=/opt/Trelbo/Trelbo\n" << u"file"_s << S::enabled;
        QTest::newRow("ours, with an argument") << head + "Exec=/opt/Trelbo/Trelbo --settings\n" << u"file"_s
                                                << S::enabled;
        QTest::newRow("ours, through env") << head + "Exec=/usr/bin/env /opt/Trelbo/Trelbo\n" << u"file"_s
                                           << S::enabled;
        QTest::newRow("a longer path") << head + "Exec=\"/opt/Trelbo/Trelbo2\"\n" << u"file"_s << S::disabled;
        QTest::newRow("an unclosed quote") << head + "Exec=\"/opt/Trelbo/Trelbo\n" << u"file"_s << S::disabled;
        QTest::newRow("no Exec") << head << u"file"_s << S::disabled;
    }

    void statusReadsTheEntry()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(LoginItemStatus, status);
        QTemporaryDir home;
        XdgLoginItemService service(home.path(), bundle(u"dev.trelbo.mac"_s), u"/opt/Trelbo/Trelbo"_s);
        QVERIFY(QDir(home.path()).mkdir(u"autostart"_s));
        if (kind == u"file") {
            QFile file(service.path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(service.path()));
        } else if (kind == u"link") {
            QFile file(home.filePath(u"elsewhere.desktop"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            QVERIFY(QFile::link(file.fileName(), service.path()));
        }
        QCOMPARE(service.status(), status);
    }

    // The switch reads "on" exactly when the session starts this program at login: the entry read
    // as GLib's key-file reader reads it (which gnome-session and others build on), row by row
    // against GLib itself, and its Exec followed through env to the program it starts.
    void theSessionsReadingDecides_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("starts");    // the session starts the entry
        QTest::addColumn<QString>("program"); // what its Exec starts; empty: not this program
        const QByteArray executable = thisProgram();
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Trelbo\n";
        const QByteArray ours = head + "Exec=\"" + executable + "\"\n";
        const QString me = QString::fromUtf8(executable);
        QTest::newRow("ours") << ours << true << me;
        QTest::newRow("hidden, then not: the last counts") << ours + "Hidden=true\nHidden=false\n" << true << me;
        QTest::newRow("switched on, then off: the last counts")
            << ours + "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-enabled=false\n" << false << me;
        QTest::newRow("switched off as 0") << ours + "X-GNOME-Autostart-enabled=0\n" << false << me;
        QTest::newRow("switched on as 1") << ours + "X-GNOME-Autostart-enabled=1\n" << true << me;
        QTest::newRow("switched on as yes: not a boolean") << ours + "X-GNOME-Autostart-enabled=yes\n" << false << me;
        QTest::newRow("hidden as 1") << ours + "Hidden=1\n" << false << me;
        QTest::newRow("hidden as True: not a boolean") << ours + "Hidden=True\n" << true << me;
        QTest::newRow("hidden, trailing spaces") << ours + "Hidden=true  \n" << false << me;
        QTest::newRow("hidden in a repeated group") << ours + "[Other]\nHidden=false\n[Desktop Entry]\nHidden=true\n"
                                                    << false << me;
        QTest::newRow("hidden in another group") << ours + "[Desktop Action x]\nHidden=true\n" << true << me;
        QTest::newRow("hidden in another language") << ours + "Hidden[de]=true\n" << true << me;
        QTest::newRow("line ends of another system") << QByteArray(ours + "Hidden=true\n").replace("\n", "\r\n")
                                                     << false << me;
        QTest::newRow("a line that is no key: the file is refused") << ours + "Hidden\n" << false << me;
        QTest::newRow("a key before any group: the file is refused") << "Hidden=false\n" + ours << false << me;
        QTest::newRow("env with a variable") << head + "Exec=env QT_SCALE_FACTOR=2 " + executable + "\n" << true << me;
        QTest::newRow("env with options, then arguments")
            << head + "Exec=/usr/bin/env -u LANG -i A=1 \"" + executable + "\" --settings\n" << true << me;
        QTest::newRow("env starting another program") << head + "Exec=env A=1 /opt/Other/Trelbo\n" << true << QString();
        QTest::newRow("escaped space") << head + "Exec=" + executable + "\\s--settings\n" << true << me;
    }

    void theSessionsReadingDecides()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, starts);
        QFETCH(QString, program);
        QTemporaryDir home;
        XdgLoginItemService service(home.path(), bundle(u"dev.trelbo.mac"_s), QString::fromUtf8(thisProgram()));
        QVERIFY(QDir(home.path()).mkdir(u"autostart"_s));
        {
            QFile file(service.path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QProcess glib;
        glib.start(QStringLiteral(SESSION_AUTOSTART), {service.path()});
        QVERIFY(glib.waitForFinished());
        const QByteArray answer = glib.readAllStandardOutput();
        QCOMPARE(answer.startsWith("1\n"), starts);
        const LoginItemStatus expected = starts && !program.isEmpty() ? LoginItemStatus::enabled : LoginItemStatus::disabled;
        QCOMPARE(service.status(), expected);
    }

    // Switching on an entry that already starts this program keeps it, as the user edited it:
    // only what kept it from starting changes. Any other entry is replaced by ours.
    void switchingOnKeepsAnEntryThatStartsThisProgram_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");
        const QByteArray executable = thisProgram();
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Trelbo\n";
        const QByteArray scaled = head + "Exec=env QT_SCALE_FACTOR=2 " + executable + "\n";
        QTest::newRow("hidden") << scaled + "Hidden=true\n" << true;
        QTest::newRow("switched off, twice") << scaled + "X-GNOME-Autostart-enabled=0\n[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"
                                             << true;
        QTest::newRow("another program") << head + "Exec=/opt/Other/Trelbo\nHidden=true\n" << false;
        QTest::newRow("refused by the reader") << scaled + "Hidden\n" << false;
    }

    void switchingOnKeepsAnEntryThatStartsThisProgram()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        QTemporaryDir home;
        auto service = std::make_unique<XdgLoginItemService>(home.path(), bundle(u"dev.trelbo.mac"_s),
                                                             QString::fromUtf8(thisProgram()));
        const QString path = service->path();
        QVERIFY(QDir(home.path()).mkdir(u"autostart"_s));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        LaunchAtLogin login(std::move(service));
        QCOMPARE(login.status(), LoginItemStatus::disabled);
        login.setEnabled(true);
        QCOMPARE(login.status(), LoginItemStatus::enabled);
        const QByteArray written = bytesOf(path);
        QCOMPARE(written.contains("QT_SCALE_FACTOR=2"), kept);
        QProcess glib;
        glib.start(QStringLiteral(SESSION_AUTOSTART), {path});
        QVERIFY(glib.waitForFinished());
        QVERIFY2(glib.readAllStandardOutput().startsWith("1\n"), written.constData());
    }

    void unusableCopiesAreUnavailable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("empty path") << QString() << u"dev.trelbo.mac"_s;
        QTest::newRow("relative path") << u"bin/Trelbo"_s << u"dev.trelbo.mac"_s;
        QTest::newRow("line break") << u"/opt/a\nb/Trelbo"_s << u"dev.trelbo.mac"_s;
        QTest::newRow("tab") << u"/opt/a\tb/Trelbo"_s << u"dev.trelbo.mac"_s;
        QTest::newRow("no identifier") << u"/opt/Trelbo/Trelbo"_s << QString();
        QTest::newRow("identifier with a slash") << u"/opt/Trelbo/Trelbo"_s << u"../dev.trelbo.mac"_s;
    }

    void unusableCopiesAreUnavailable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, identifier);
        QTemporaryDir home;
        XdgLoginItemService service(home.path(), bundle(identifier), executable);
        QCOMPARE(service.status(), LoginItemStatus::unavailable);
        QVERIFY(!service.register_());
        QCOMPARE(folderEntries(home.path()), QStringList());
    }

    void execQuotesThePath_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("exec");
        QTest::addColumn<QByteArray>("tryExec");
        QTest::newRow("space") << u"/opt/My Apps/Trelbo"_s << QByteArray("Exec=\"/opt/My Apps/Trelbo\"")
                               << QByteArray("TryExec=/opt/My Apps/Trelbo");
        QTest::newRow("double quote") << u"/opt/a\"b/Trelbo"_s << QByteArray("Exec=\"/opt/a\\\\\"b/Trelbo\"")
                                      << QByteArray("TryExec=/opt/a\"b/Trelbo");
        QTest::newRow("backtick") << u"/opt/a`b/Trelbo"_s << QByteArray("Exec=\"/opt/a\\\\`b/Trelbo\"")
                                  << QByteArray("TryExec=/opt/a`b/Trelbo");
        QTest::newRow("dollar") << u"/opt/a$HOME/Trelbo"_s << QByteArray("Exec=\"/opt/a\\\\$HOME/Trelbo\"")
                                << QByteArray("TryExec=/opt/a$HOME/Trelbo");
        QTest::newRow("backslash") << u"/opt/a\\b/Trelbo"_s << QByteArray("Exec=\"/opt/a\\\\\\\\b/Trelbo\"")
                                   << QByteArray("TryExec=/opt/a\\\\b/Trelbo");
        QTest::newRow("percent") << u"/opt/100%u/Trelbo"_s << QByteArray("Exec=\"/opt/100%%u/Trelbo\"")
                                 << QByteArray("TryExec=/opt/100%u/Trelbo");
    }

    void execQuotesThePath()
    {
        QFETCH(QString, executable);
        QFETCH(QByteArray, exec);
        QFETCH(QByteArray, tryExec);
        QTemporaryDir home;
        XdgLoginItemService service(home.path(), bundle(u"dev.trelbo.mac"_s), executable);
        QVERIFY(service.register_());
        const QList<QByteArray> lines = bytesOf(service.path()).split('\n');
        QVERIFY2(lines.contains(exec), bytesOf(service.path()).constData());
        QVERIFY2(lines.contains(tryExec), bytesOf(service.path()).constData());
        const auto [exit, output] = validate(service.path());
        QVERIFY2(exit == 0, qPrintable(output));
        QCOMPARE(service.status(), LoginItemStatus::enabled);
    }

    void aFileWhereTheFolderGoesFailsTheChange()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(u"autostart"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LaunchAtLogin login(std::make_unique<XdgLoginItemService>(home.path(), bundle(u"dev.trelbo.mac"_s), u"/opt/Trelbo/Trelbo"_s));
        LoginItemView view(login);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.status(), LoginItemStatus::disabled);
        QCOMPARE(login.message(), texts::loginChangeFailed.toString());
        QVERIFY(!view.toggle()->isChecked());
        QVERIFY(shown(view.errorNotice(), view));
        QCOMPARE(view.errorNotice()->title(), texts::loginChangeFailed.toString());
        QVERIFY(shown(view.openSettingsButton(), view));
        QCOMPARE(view.openSettingsButton()->text(), texts::loginOpenSettings.toString());
        QVERIFY(!shown(view.cancelRequestButton(), view));
    }

    void theViewFollowsTheStatus_data()
    {
        QTest::addColumn<LoginItemStatus>("status");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("switchable");
        QTest::addColumn<QString>("description"); // empty: hidden
        QTest::addColumn<bool>("approval");
        using S = LoginItemStatus;
        const QString about = texts::loginDescription.toString();
        const QString unavailable = texts::loginUnavailable.toString();
        QTest::newRow("full, off") << S::disabled << false << false << true << about << false;
        QTest::newRow("full, on") << S::enabled << false << true << true << about << false;
        QTest::newRow("full, awaiting approval") << S::needsApproval << false << false << true << about << true;
        QTest::newRow("full, unavailable") << S::unavailable << false << false << false << unavailable << false;
        QTest::newRow("compact, off: the header only") << S::disabled << true << false << true << QString() << false;
        QTest::newRow("compact, on: the header only") << S::enabled << true << true << true << QString() << false;
        QTest::newRow("compact, awaiting approval") << S::needsApproval << true << false << true << QString() << true;
        QTest::newRow("compact, unavailable") << S::unavailable << true << false << false << unavailable << false;
    }

    void theViewFollowsTheStatus()
    {
        QFETCH(LoginItemStatus, status);
        QFETCH(bool, compact);
        QFETCH(bool, checked);
        QFETCH(bool, switchable);
        QFETCH(QString, description);
        QFETCH(bool, approval);
        Login login = makeLogin(status);
        LoginItemView view(*login.login, compact);
        QCOMPARE(view.toggle()->isChecked(), checked);
        QCOMPARE(view.toggle()->isEnabled(), switchable);
        QCOMPARE(view.toggle()->accessibleName(), texts::loginTitle.toString());
        QCOMPARE(shown(view.description(), view), !description.isEmpty());
        if (!description.isEmpty())
            QCOMPARE(view.description()->text(), description);
        QCOMPARE(shown(view.approvalNotice(), view), approval);
        QVERIFY(!shown(view.errorNotice(), view));
        QCOMPARE(shown(view.openSettingsButton(), view), approval);
        QCOMPARE(shown(view.cancelRequestButton(), view), approval);
        if (approval) {
            QTest::mouseClick(view.cancelRequestButton(), Qt::LeftButton);
            QCOMPARE(login.service->unregisters, 1);
            QTest::mouseClick(view.openSettingsButton(), Qt::LeftButton);
            QCOMPARE(login.service->settingsOpened, 1);
        }
    }

    void theSwitchSnapsBackWhenNothingChanged()
    {
        Login login = makeLogin(LoginItemStatus::disabled);
        login.service->afterRegister = std::nullopt; // registered, but the desktop still says off
        LoginItemView view(*login.login);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.service->registers, 1);
        QVERIFY(!view.toggle()->isChecked());
        QCOMPARE(login.login->message(), std::nullopt);

        // A flip that works stays.
        login.service->afterRegister = LoginItemStatus::enabled;
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QVERIFY(view.toggle()->isChecked());
        // The model's own changes never call back into it.
        login.service->current = LoginItemStatus::disabled;
        login.login->refresh();
        QVERIFY(!view.toggle()->isChecked());
        QCOMPARE(login.service->registers, 2);
        QCOMPARE(login.service->unregisters, 0);
    }
};

QTEST_MAIN(LaunchAtLoginTest)
#include "tst_launch_at_login.moc"
