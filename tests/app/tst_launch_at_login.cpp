/*
 * Checks the switch that starts the program at login on three levels: the model with a fake
 * service behind it, the service that writes autostart entries into a config folder, and the view
 * with its switch, notices and buttons. A click goes to the model, which asks the service to
 * register or unregister and then reads the status back. Entries are also judged by outside
 * programs: a helper that launches them as a session would, and desktop-file-validate. Home gives
 * a test its own folder with small scripts that leave marker files, which prove a launch.
 * DesktopScope changes the environment that the helper inherits.
 */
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
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Needed to use the status as a column in the data tables and to fetch it again with QFETCH.
Q_DECLARE_METATYPE(LoginItemStatus)

namespace {

// A login-item service whose status a test sets, and which records every call.
class FakeLoginItems final : public LoginItemService {
public:
    // Tests write this directly to act out a change made outside the program; the model learns of
    // it when it next reads status().
    LoginItemStatus current = LoginItemStatus::disabled;
    bool registerWorks = true;
    bool unregisterWorks = true;
    // The status a successful call leaves; none keeps the current one.
    std::optional<LoginItemStatus> afterRegister = LoginItemStatus::enabled;
    // As for afterRegister: this takes effect only when the call is told to work.
    std::optional<LoginItemStatus> afterUnregister = LoginItemStatus::disabled;
    // These counters include calls that were told to fail, so they show what was asked for and not
    // what succeeded.
    int registers = 0;
    int unregisters = 0;
    int settingsOpened = 0;

    LoginItemStatus status() const override { return current; }
    // The result and the new status are independent. A call can succeed and leave the status as it
    // was when afterRegister is empty, which is how a desktop that ignores the request is acted
    // out.
    bool register_() override
    {
        ++registers;
        // A failed call leaves `current` alone, as a service that changed nothing would.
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

// The model together with a way to reach the fake inside it. `service` is borrowed from `login`
// and is valid only as long as that lives.
struct Login {
    FakeLoginItems* service;
    std::unique_ptr<LaunchAtLogin> login;
};

// The status is set before the model gets the service, so the first one it reads is already the
// wanted one.
Login makeLogin(LoginItemStatus status)
{
    auto service = std::make_unique<FakeLoginItems>();
    service->current = status;
    // Kept before the move, which leaves `service` empty.
    FakeLoginItems* raw = service.get();
    return {raw, std::make_unique<LaunchAtLogin>(std::move(service))};
}

// The smallest set of keys the service needs: the identifier names the entry's file, and the
// staging key changes the name shown in it. An empty identifier is allowed, to test how it is
// refused.
BundleInfo bundle(const QString& identifier, bool staging = false)
{
    QJsonObject keys{{u"CFBundleIdentifier"_s, identifier}};
    if (staging)
        keys.insert(u"TrelboEnvironment"_s, u"staging"_s);
    return BundleInfo(keys);
}

// A home of a test's own: its config folder, where the autostart folder goes, and small programs
// that note in the home folder that they ran: "apps/Trelbo" (the program the service is told it
// is), "apps/Other" (another program) and "bin/env" (a program named env that is not env(1) and
// runs nothing). Entries name them as "@TRELBO@", "@OTHER@" and "@ENV@", their folder as
// "@APPS@" and the home itself as "@HOME@".
class Home {
public:
    // Makes the folders first, because writeProgram does not create them. The config folder is
    // left out on purpose: the service has to make it, and its mode is checked.
    Home()
    {
        QDir folder(m_dir.path());
        folder.mkpath(u"apps"_s);
        folder.mkpath(u"bin"_s);
        addProgram(trelbo());
        writeProgram(path(u"apps/Other"_s), path(u"other-ran"_s));
        writeProgram(path(u"bin/env"_s), path(u"env-ran"_s));
    }

    QString path(const QString& name = {}) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    // Only a path; nothing exists there until the service or placeEntry creates it.
    QString config() const { return path(u"config"_s); }
    QString trelbo() const { return path(u"apps/Trelbo"_s); }

    // Another copy of "Trelbo" at `file`: it notes that Trelbo ran, as "apps/Trelbo" does.
    void addProgram(const QString& file) const { writeProgram(file, path(u"trelbo-ran"_s)); }

    // Fills the placeholders with this home's paths. The tables are built before a Home exists, so
    // they cannot hold real paths. `text` is a copy, and a placeholder with more behind it works
    // too: "@TRELBO@2" becomes the program's path followed by "2".
    QByteArray entry(QByteArray text) const
    {
        return text.replace("@TRELBO@", QFile::encodeName(trelbo()))
            .replace("@OTHER@", QFile::encodeName(path(u"apps/Other"_s)))
            .replace("@ENV@", QFile::encodeName(path(u"bin/env"_s)))
            .replace("@APPS@", QFile::encodeName(path(u"apps"_s)))
            .replace("@HOME@", QFile::encodeName(path()));
    }

    // A service for this home with the program at "apps/Trelbo", so it does not depend on the path
    // of the running test.
    XdgLoginItemService service() const { return XdgLoginItemService(config(), bundle(u"dev.trelbo.mac"_s), trelbo()); }

    // Whether a session built on GLib, started now, would start Trelbo through the entry at
    // `file`: it takes the entry up, launches it, and Trelbo runs.
    bool sessionStartsTrelbo(const QString& file) const
    {
        // A marker left by an earlier launch would otherwise count as this one's.
        QFile::remove(path(u"trelbo-ran"_s));
        QProcess glib;
        // Errors of the helper go to the test's own output, while its standard output stays
        // readable for the verdict below.
        glib.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // SESSION_AUTOSTART comes from the build as a string literal with the helper's path.
        glib.start(QStringLiteral(SESSION_AUTOSTART), {file});
        // A helper that hangs, fails to start or exits with an error counts as "not started", the
        // same answer as for an entry that was refused.
        if (!glib.waitForFinished(120'000) || glib.exitCode() != 0)
            return false;
        // Both signs are needed: the helper's "1" line says that it launched the entry, and the
        // marker says that the program launched was this one and not another.
        return glib.readAllStandardOutput().startsWith("1\n") && QFile::exists(path(u"trelbo-ran"_s));
    }

private:
    // Writes a shell script that does nothing but create `marker`. The markers lie directly in the
    // home folder under fixed names, so the single quotes are enough even when the script itself
    // stands in a folder with odd characters in its name.
    static void writeProgram(const QString& file, const QString& marker)
    {
        QFile program(file);
        if (program.open(QIODevice::WriteOnly))
            program.write("#!/bin/sh\n: >> '" + QFile::encodeName(marker) + "'\n");
        // The execute bits matter: without them neither Exec nor TryExec would find a program
        // here.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    // Deletes the folder and what is in it when the Home goes, so the Home has to outlive the use
    // of its paths.
    QTemporaryDir m_dir;
};

// XDG_CURRENT_DESKTOP for the test and what it starts, until the scope ends; empty: unset.
class DesktopScope {
public:
    // The old value and whether there was one are kept apart, because qgetenv returns an empty
    // array both for an unset variable and for one set to nothing.
    explicit DesktopScope(const QString& desktop) : m_before(qgetenv("XDG_CURRENT_DESKTOP")), m_was(qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP"))
    {
        if (desktop.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    }
    // Puts back exactly what was there, including the unset state, so that one row does not change
    // the desktop for the next.
    ~DesktopScope()
    {
        if (m_was)
            qputenv("XDG_CURRENT_DESKTOP", m_before);
        else
            qunsetenv("XDG_CURRENT_DESKTOP");
    }
    // A copy would restore the variable a second time, perhaps in the middle of another scope.
    DesktopScope(const DesktopScope&) = delete;
    DesktopScope& operator=(const DesktopScope&) = delete;

private:
    QByteArray m_before;
    bool m_was;
};

// How an entry stands at the service's path: "file", "missing", "folder", "link" (a link to a
// file elsewhere in the config folder, as dotfile managers make) or "link outside" (a link to a
// file in the home folder, outside the config folder). Returns the file the content went into.
QString placeEntry(const Home& home, const XdgLoginItemService& service, const QString& kind, const QByteArray& content)
{
    // The service makes this folder only when it registers, and here the entry has to exist before
    // that.
    QDir().mkpath(service.folder());
    QString file = service.path();
    // Nothing is written, but the path is still returned, so the caller can use the result in the
    // same way for each kind.
    if (kind == u"missing")
        return file;
    if (kind == u"folder") {
        QDir().mkdir(file);
        return file;
    }
    if (kind == u"link" || kind == u"link outside") {
        // The link's target has another file name than the entry, so a test that reads it back
        // knows which of the two files it sees.
        file = kind == u"link" ? home.config() + u"/dotfiles/trelbo.desktop"_s : home.path(u"trelbo.desktop"_s);
        QDir().mkpath(QFileInfo(file).path());
        // The link is made before its target exists. It points to nothing until the file is
        // written below, which goes to the target and not through the link.
        QFile::link(file, service.path());
    }
    QFile entry(file);
    if (entry.open(QIODevice::WriteOnly))
        entry.write(content);
    return file;
}

// desktop-file-validate's verdict: its exit status and what it printed.
std::pair<int, QString> validate(const QString& path)
{
    QProcess validator;
    // Both output channels end up in one text, which then serves as the message of the failing
    // test.
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral(DESKTOP_FILE_VALIDATE), {path});
    // -1 stands for a validator that did not finish, so it never passes for success, which is 0.
    if (!validator.waitForFinished(20'000))
        return {-1, u"did not finish"_s};
    return {validator.exitCode(), QString::fromUtf8(validator.readAll())};
}

// Asks whether the widget would be visible if `within` were shown. A plain isVisible() would be
// false for everything in a view that was never put on screen.
bool shown(const QWidget* widget, const QWidget& within)
{
    return widget->isVisibleTo(&within);
}

} // namespace

// The model's tests use makeLogin and the fake. The entry tests use the real service in a
// temporary folder, apart from one that runs against the process's own config home.
class LaunchAtLoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 0 to 3 map to the four statuses in turn. Numbers outside that range, here 9 and -1, must
    // read as unavailable, so an unknown status cannot pass as enabled.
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
        // The view disables its switch in this state, as its own table shows, but the model does
        // not refuse: it still makes the attempt.
        QTest::newRow("on while unavailable, called directly") << S::unavailable << true << 1 << 0;
        QTest::newRow("off while on") << S::enabled << false << 0 << 1;
        QTest::newRow("off while awaiting approval") << S::needsApproval << false << 0 << 1;
        QTest::newRow("off while off") << S::disabled << false << 0 << 0;
        QTest::newRow("off while unavailable") << S::unavailable << false << 0 << 0;
    }

    // Checks that the model asks for nothing the status already covers, by comparing the fake's
    // call counts with the row.
    void setEnabledCallsOnlyWhatTheStatusNeeds()
    {
        QFETCH(LoginItemStatus, status);
        QFETCH(bool, on);
        QFETCH(int, registers);
        QFETCH(int, unregisters);
        Login login = makeLogin(status);
        // The status is re-read after the change, never guessed from the request.
        login.service->afterRegister = LoginItemStatus::needsApproval;
        // Neither planned status is the obvious answer to the request, so a model that simply
        // assumed enabled or disabled would show here.
        login.service->afterUnregister = LoginItemStatus::unavailable;
        QSignalSpy statuses(login.login.get(), &LaunchAtLogin::statusChanged);
        QSignalSpy messages(login.login.get(), &LaunchAtLogin::messageChanged);
        login.login->setEnabled(on);
        QCOMPARE(login.service->registers, registers);
        QCOMPARE(login.service->unregisters, unregisters);
        // For "on while off" the row has one registration, so the status must read needsApproval
        // although "on" was asked for. Rows with no call keep the status they began with.
        const LoginItemStatus expected = registers ? LoginItemStatus::needsApproval
                                         : unregisters ? LoginItemStatus::unavailable
                                                       : status;
        QCOMPARE(login.login->status(), expected);
        QCOMPARE(login.login->message(), std::nullopt);
        // Every change signals, even one that changed nothing.
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(messages.count(), 1);
    }

    // Follows one message through a failed registration, a refresh, a failed removal and at last a
    // change that works.
    void aFailedChangeShowsItsMessageUntilAChangeWorks()
    {
        Login login = makeLogin(LoginItemStatus::disabled);
        login.service->registerWorks = false;
        login.login->setEnabled(true);
        // The failed call left the service disabled, and the model reports that together with the
        // message.
        QCOMPARE(login.login->message(), texts::loginChangeFailed.toString());
        QCOMPARE(login.login->status(), LoginItemStatus::disabled);

        // The desktop changed meanwhile: refresh reads it and keeps the message.
        login.service->current = LoginItemStatus::enabled;
        login.login->refresh();
        QCOMPARE(login.login->status(), LoginItemStatus::enabled);
        QCOMPARE(login.login->message(), texts::loginChangeFailed.toString());

        // The status is enabled by now, so switching off really calls unregister and fails there.
        login.service->unregisterWorks = false;
        login.login->setEnabled(false);
        QCOMPARE(login.login->message(), texts::loginChangeFailed.toString());

        // A change with nothing to do works too, and clears it.
        login.login->setEnabled(true);
        QCOMPARE(login.login->message(), std::nullopt);
        // Still one: the last request found the entry enabled and called nothing, yet it counts as
        // a change that worked.
        QCOMPARE(login.service->registers, 1);
        QCOMPARE(login.service->unregisters, 1);
    }

    // One full round of the real service on an empty home: no entry, register, launch, validate,
    // unregister, and once more unregister with nothing left to remove.
    void theEntryIsWrittenOwnerOnlyAndRemoved()
    {
        Home home;
        XdgLoginItemService service = home.service();
        QCOMPARE(service.path(), home.config() + u"/autostart/dev.trelbo.mac.desktop"_s);
        QCOMPARE(service.status(), LoginItemStatus::disabled);

        QVERIFY(service.register_());
        // The whole text is compared, so a new or reordered key in the entry must be changed here
        // too. Exec has the path in quotes and TryExec has it bare, as the two keys have different
        // quoting rules.
        QCOMPARE(bytesOf(service.path()), home.entry("[Desktop Entry]\n"
                                                     "Type=Application\n"
                                                     "Name=Trelbo\n"
                                                     "Exec=\"@TRELBO@\"\n"
                                                     "TryExec=@TRELBO@\n"
                                                     "Terminal=false\n"
                                                     "X-GNOME-Autostart-enabled=true\n"
                                                     "X-GNOME-Autostart-Delay=2\n"
                                                     "X-KDE-autostart-after=panel\n"
                                                     "X-LXQt-Need-Tray=true\n"));
        QCOMPARE(fileMode(service.path()), mode_t(0600));
        QCOMPARE(fileMode(home.config()), mode_t(0700));
        QCOMPARE(fileMode(service.folder()), mode_t(0700));
        // No other name in the folder, so no temporary file was left behind; a leftover there
        // could itself be taken for an entry.
        QCOMPARE(folderEntries(service.folder()), QStringList{u"dev.trelbo.mac.desktop"_s});
        QCOMPARE(service.status(), LoginItemStatus::enabled);
        // The launch is the real proof. The comparison above only shows that the text is the
        // expected one.
        QVERIFY(home.sessionStartsTrelbo(service.path()));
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
        // The view then counts as shown and takes mouse clicks, while no window opens on the
        // desktop that runs the tests.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        // The name is worked out from the bundle's identifier, independently of the service, which
        // is hidden inside the model here.
        const QString entry = xdgConfigHome() + u"/autostart/"_s + BundleInfo::main().string(u"CFBundleIdentifier").value_or(QString())
                              + u".desktop"_s;
        // An entry left by an earlier run would make the first click switch off instead of on.
        QVERIFY(!entryExists(entry));
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.status(), LoginItemStatus::enabled);
        QVERIFY(view.toggle()->isChecked());
        QCOMPARE(fileMode(entry), mode_t(0600));
        // The path stands in the quotes unescaped, so this expects a build folder without
        // characters such as a dollar sign or a backslash.
        const QByteArray exec = "Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"";
        // Splitting into lines asks for a whole Exec line and not for text that merely starts like
        // one.
        QVERIFY(bytesOf(entry).split('\n').contains(exec));
        const auto [exit, output] = validate(entry);
        QVERIFY2(exit == 0, qPrintable(output));

        // The second click tests switching off and also clears the entry, so the test can run
        // again in the same config home.
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.status(), LoginItemStatus::disabled);
        QVERIFY(!entryExists(entry));
    }

    // Folders the service makes get mode 0700, but one that was already there belongs to the
    // user's setup. Registering must leave its 0755 alone.
    void anExistingFolderKeepsItsMode()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir(u"autostart"_s));
        QVERIFY(QFile::setPermissions(home.filePath(u"autostart"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        // The program's path does not exist here; registering only writes the entry and does not
        // need it to.
        XdgLoginItemService staging(home.path(), bundle(u"dev.trelbo.mac.staging"_s, true), u"/opt/Trelbo/TrelboStaging"_s);
        QVERIFY(staging.register_());
        QCOMPARE(fileMode(home.filePath(u"autostart"_s)), mode_t(0755));
        // The line breaks on both sides make sure that the name is exactly "Trelbo Staging" and
        // not the beginning of a longer one.
        QVERIFY(bytesOf(home.filePath(u"autostart/dev.trelbo.mac.staging.desktop"_s)).contains("\nName=Trelbo Staging\n"));
    }

    // The switch reads "on" exactly when the session starts this program at login: every entry read
    // by the switch and by a session built on GLib (its key-file reader, GDesktopAppInfo's checks,
    // gnome-session's), which here really launches it, and the two agree on every row.
    void theSwitchReadsAsTheSessionStarts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");    // see placeEntry
        QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP; empty: unset
        QTest::addColumn<bool>("on");         // the session starts Trelbo, and the switch reads on
        // Has no Exec line, so the rows further down can add their own; `ours` adds the plain one
        // that works. A row then differs from a working entry in one point as far as possible.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Trelbo\n";
        const QByteArray ours = head + "Exec=\"@TRELBO@\"\n";
        const QString file = u"file"_s;
        // The short form for an ordinary file with no current desktop. The rows about links and
        // folders are written out in full, because they need another kind.
        const auto row = [&](const char* name, const QByteArray& content, bool on) {
            QTest::newRow(name) << content << file << QString() << on;
        };
        const auto inDesktop = [&](const char* name, const QByteArray& content, const QString& desktop, bool on) {
            QTest::newRow(name) << content << file << desktop << on;
        };

        // Where the entry stands.
        row("ours", ours, true);
        QTest::newRow("missing") << QByteArray() << u"missing"_s << QString() << false;
        QTest::newRow("a folder at its path") << QByteArray() << u"folder"_s << QString() << false;
        QTest::newRow("a link within the config folder") << ours << u"link"_s << QString() << true;
        QTest::newRow("a link to a file outside the config folder") << ours << u"link outside"_s << QString() << true;
        // One comment line of 70,000 characters after a good entry: a reader that refused or cut
        // off long files would give another answer.
        row("longer than 64 KiB", ours + "# " + QByteArray(70'000, 'x') + "\n", true);
        row("empty", QByteArray(), false);
        // The length is given because the text starts with a NUL, at which a constructor without
        // it would stop and make an empty array.
        row("junk bytes", QByteArray("\x00\xff\xfe junk\n=\n[", 12), false);

        // The key-file reader: the last of a repeated key counts, a group named again continues.
        row("hidden", ours + "Hidden=true\n", false);
        row("hidden, spaced", ours + "Hidden = true\n", false);
        row("not hidden", ours + "Hidden=false\n", true);
        row("hidden, then not: the last counts", ours + "Hidden=true\nHidden=false\n", true);
        row("switched off in GNOME", ours + "X-GNOME-Autostart-enabled=false\n", false);
        row("switched on, then off: the last counts",
            ours + "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-enabled=false\n", false);
        row("switched off as 0", ours + "X-GNOME-Autostart-enabled=0\n", false);
        row("switched on as 1", ours + "X-GNOME-Autostart-enabled=1\n", true);
        // A value that is no boolean counts as false. For this key that means switched off,
        // although a missing key leaves the entry on.
        row("switched on as yes: not a boolean, so off", ours + "X-GNOME-Autostart-enabled=yes\n", false);
        row("switched on with more after it: not a boolean, so off", ours + "X-GNOME-Autostart-enabled=true x\n", false);
        row("hidden as 1", ours + "Hidden=1\n", false);
        // The same rule with the opposite effect: an unreadable Hidden is false too, so the entry
        // is not hidden and still starts.
        row("hidden as True: not a boolean", ours + "Hidden=True\n", true);
        row("hidden with more after it: not a boolean", ours + "Hidden=true false\n", true);
        row("hidden, trailing spaces", ours + "Hidden=true  \n", false);
        // 15 bytes with the NUL in the middle. The value ends at the NUL, so it reads "true" and
        // the " x" behind it does not spoil the boolean.
        row("hidden, up to a NUL", ours + QByteArray("Hidden=true\0 x\n", 15), false);
        // The second "[Desktop Entry]" adds to the first, and the group in between has no part in
        // it. A reader that stopped at the end of the first group would miss this Hidden.
        row("hidden in a repeated group", ours + "[Other]\nHidden=false\n[Desktop Entry]\nHidden=true\n", false);
        row("hidden in another group", ours + "[Desktop Action x]\nHidden=true\n", true);
        // A key with a language in brackets is a different key, so the plain Hidden is still
        // missing.
        row("hidden in another language", ours + "Hidden[de]=true\n", true);
        row("a key of an empty language", ours + "Name[]=x\n", true);
        row("a key of a language with a space: the file is refused", ours + "Name[x y]=x\n", false);
        // The form feed is skipped as white space and the key behind it is Hidden. In the next row
        // the vertical tab is not skipped, so it becomes part of the name and the entry is not
        // hidden.
        row("a form feed before a key", ours + "\fHidden=true\n", false);
        row("a vertical tab before a key: another key", ours + "\vHidden=true\n", true);
        row("line ends of another system", QByteArray(ours + "Hidden=true\n").replace("\n", "\r\n"), false);
        row("a line that is no key: the file is refused", ours + "Hidden\n", false);
        // One line outside a group spoils the whole file, even though the good entry follows
        // unchanged.
        row("a key before any group: the file is refused", "Hidden=false\n" + ours, false);
        row("another encoding: the file is refused", head + "Encoding=Latin-1\nExec=\"@TRELBO@\"\n", false);

        // GDesktopAppInfo: the start group, the type, the programs of TryExec and Exec.
        row("another group first", "[Other]\nA=1\n" + ours, false);
        row("no type", "[Desktop Entry]\nName=Trelbo\nExec=\"@TRELBO@\"\n", false);
        row("a link's type", "[Desktop Entry]\nType=Link\nName=Trelbo\nExec=\"@TRELBO@\"\n", false);
        // Text values keep their trailing spaces, unlike the booleans above, so "Application " is
        // another type. TryExec with a trailing space fails for the same reason.
        row("a type with a trailing space", "[Desktop Entry]\nType=Application \nName=Trelbo\nExec=\"@TRELBO@\"\n", false);
        row("TryExec there", ours + "TryExec=@TRELBO@\n", true);
        row("TryExec not there", ours + "TryExec=@APPS@/Gone\n", false);
        row("TryExec with a trailing space", ours + "TryExec=@TRELBO@ \n", false);
        // A bare name is looked up through PATH, and it need not be the program that Exec starts.
        row("TryExec through PATH", ours + "TryExec=sh\n", true);
        row("Path a folder", ours + "Path=@APPS@\n", true);
        // The working folder must exist for the launch to succeed, so a missing one keeps the
        // program from starting.
        row("Path not there", ours + "Path=@APPS@/Gone\n", false);

        // The desktops it is shown in.
        inDesktop("only in another desktop", ours + "OnlyShowIn=KDE;\n", u"GNOME"_s, false);
        inDesktop("only in this desktop and another", ours + "OnlyShowIn=KDE;GNOME;\n", u"GNOME"_s, true);
        // With no current desktop there is nothing to match, so a list of permitted desktops shuts
        // the entry out.
        inDesktop("only in a desktop, none current", ours + "OnlyShowIn=GNOME;\n", QString(), false);
        inDesktop("only in no desktop", ours + "OnlyShowIn=\n", u"GNOME"_s, false);
        inDesktop("not in this desktop", ours + "NotShowIn=GNOME;\n", u"GNOME"_s, false);
        inDesktop("not in another desktop", ours + "NotShowIn=KDE;\n", u"GNOME"_s, true);
        // The current desktops are tried in their own order. "ubuntu" comes first and is listed in
        // NotShowIn, which settles it before "GNOME" can match OnlyShowIn.
        inDesktop("the current desktops in their order", ours + "OnlyShowIn=GNOME;\nNotShowIn=ubuntu;\n",
                  u"ubuntu:GNOME"_s, false);
        // "\x" is no valid escape in a key file, so the list cannot be read and the entry is
        // treated as if it had no OnlyShowIn.
        inDesktop("the list unreadable: shown everywhere", ours + "OnlyShowIn=KDE\\x;\n", u"GNOME"_s, true);
        // Both lists contain an empty name here: the one before ";" and the one before ":". These
        // two must not count as a match.
        inDesktop("an empty name among the current desktops names none", ours + "OnlyShowIn=;\n", u":GNOME"_s, false);

        // Exec and the program it starts.
        row("another copy", head + "Exec=\"@OTHER@\"\n", false);
        row("ours, unquoted", head + "Exec=@TRELBO@\n", true);
        row("ours, in single quotes", head + "Exec='@TRELBO@'\n", true);
        row("ours, with an argument", head + "Exec=@TRELBO@ --settings\n", true);
        row("ours, with a field code", head + "Exec=@TRELBO@ %U\n", true);
        row("ours, with a comment", head + "Exec=@TRELBO@ #x\n", true);
        // The key-file reader turns "\s" into a space before Exec is split, so the program's path
        // ends there and "--settings" is its argument.
        row("escaped space", head + "Exec=@TRELBO@\\s--settings\n", true);
        // Becomes the program's path with a "2" at the end, so a comparison of the beginning alone
        // would wrongly accept it.
        row("a longer path", head + "Exec=\"@TRELBO@2\"\n", false);
        row("an unclosed quote", head + "Exec=\"@TRELBO@\n", false);
        row("no Exec", head, false);
        row("Exec not UTF-8", head + "Exec=@TRELBO@ \xff\n", false);
        // The rows from here on start the program through env, so the switch has to work out which
        // word after env's own options is the program.
        row("ours, through env", head + "Exec=/usr/bin/env @TRELBO@\n", true);
        row("env with a variable", head + "Exec=env QT_SCALE_FACTOR=2 @TRELBO@\n", true);
        // "-u" takes the next word as its value, "-i" takes none, and "A=1" sets a variable. Only
        // the word after these is the program, and what follows belongs to it.
        row("env with options, then arguments", head + "Exec=/usr/bin/env -u LANG -i A=1 \"@TRELBO@\" --settings\n", true);
        row("env with options in one word", head + "Exec=env -iv @TRELBO@\n", true);
        // "--ignore-env" is short for "--ignore-environment", since long options may be cut as
        // long as they stay unambiguous. "--" ends the options.
        row("env with its long options, shortened", head + "Exec=env --ignore-env --unset=LANG -- @TRELBO@\n", true);
        row("env in another folder", head + "Exec=env -C / @TRELBO@\n", true);
        // env gives up when it cannot change into the folder, so the program is never reached.
        row("env in a folder not there", head + "Exec=env -C @APPS@/Gone @TRELBO@\n", false);
        row("env with -0: refuses a command", head + "Exec=env -0 @TRELBO@\n", false);
        // The variable set on the command line already counts when env looks for the program, so
        // "Trelbo" is found in @APPS@ without a path.
        row("env finding ours through its PATH", head + "Exec=env PATH=@APPS@ Trelbo\n", true);
        row("env starting another program", head + "Exec=env A=1 @OTHER@\n", false);
        // The home's own "env" is a script that ignores its arguments. Going by the name alone
        // would read this as a start of our program.
        row("a program named env that is not env", head + "Exec=@ENV@ @TRELBO@\n", false);
    }

    // Puts the row's entry in place and asks the session's helper and the service about it in
    // turn; each must give the row's answer.
    void theSwitchReadsAsTheSessionStarts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QString, desktop);
        QFETCH(bool, on);
        Home home;
        XdgLoginItemService service = home.service();
        placeEntry(home, service, kind, home.entry(content));
        // Has to exist before the two readings and live through both, because the helper inherits
        // the variable and the service runs in this process.
        const DesktopScope current(desktop);
        // Comes first because it is the yardstick: when this fails, the row's expectation is wrong
        // for the session, whatever the switch says.
        QCOMPARE(home.sessionStartsTrelbo(service.path()), on);
        QCOMPARE(service.status(), on ? LoginItemStatus::enabled : LoginItemStatus::disabled);
    }

    // Switching on an entry that already starts this program keeps it, as the user edited it:
    // only what kept it from starting changes. Any other entry is replaced by ours. An entry that
    // is a link within the config folder is written through (the link stays, its file is
    // replaced); one that leads out of it is never written: the change fails and says so.
    void switchingOnKeepsAnEntryThatStartsThisProgram_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("outcome"); // "kept", "replaced" or "refused"
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Trelbo\n";
        // The variable in the Exec line stands for the user's own edit. An entry written by the
        // service does not have it, so its presence afterwards tells "kept" from "replaced".
        const QByteArray scaled = head + "Exec=env QT_SCALE_FACTOR=2 @TRELBO@\n";
        const QString file = u"file"_s;
        QTest::newRow("hidden") << scaled + "Hidden=true\n" << file << QString() << u"kept"_s;
        // The key is off in two places, the second in a repeated group. Since the last one counts,
        // changing the first alone would not switch the entry on.
        QTest::newRow("switched off, twice")
            << scaled + "X-GNOME-Autostart-enabled=0\n[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n" << file
            << QString() << u"kept"_s;
        QTest::newRow("another program") << head + "Exec=@OTHER@\nHidden=true\n" << file << QString() << u"replaced"_s;
        QTest::newRow("refused by the reader") << scaled + "Hidden\n" << file << QString() << u"replaced"_s;
        // The edit is there and the program is ours, but an entry bound to another desktop is not
        // repaired: it gives way to a fresh one.
        QTest::newRow("shown only in another desktop") << scaled + "OnlyShowIn=KDE;\n" << file << u"GNOME"_s
                                                       << u"replaced"_s;
        QTest::newRow("a link within the config folder, hidden") << scaled + "Hidden=true\n" << u"link"_s << QString()
                                                                 << u"kept"_s;
        QTest::newRow("a link within the config folder, to another program")
            << head + "Exec=@OTHER@\n" << u"link"_s << QString() << u"replaced"_s;
        QTest::newRow("a link out of the config folder, hidden") << scaled + "Hidden=true\n" << u"link outside"_s
                                                                 << QString() << u"refused"_s;
        QTest::newRow("a link out of the config folder, to another program")
            << head + "Exec=@OTHER@\n" << u"link outside"_s << QString() << u"refused"_s;
    }

    // Places an entry that does not start the program, switches on through the model, then checks
    // the file, the status and a real launch.
    void switchingOnKeepsAnEntryThatStartsThisProgram()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QString, desktop);
        QFETCH(QString, outcome);
        Home home;
        // On the heap because the model takes ownership. The path has to be read before the move
        // further down.
        auto service = std::make_unique<XdgLoginItemService>(home.service());
        const QString path = service->path();
        const QString file = placeEntry(home, *service, kind, home.entry(content));
        // Empty when the path is no link, so the comparison after the change also shows that a
        // plain file was not turned into one.
        const QString link = QFile::symLinkTarget(path);
        const DesktopScope current(desktop);
        LaunchAtLogin login(std::move(service));
        // A guard for the table: an entry that was already on would make the model skip the
        // service, and the row would test nothing.
        QCOMPARE(login.status(), LoginItemStatus::disabled);
        login.setEnabled(true);

        // The link, where there was one, still leads to the same file.
        QCOMPARE(QFile::symLinkTarget(path), link);
        if (outcome == u"refused") {
            QCOMPARE(login.status(), LoginItemStatus::disabled);
            QCOMPARE(login.message(), texts::loginChangeFailed.toString());
            // A refusal must be complete, so the file outside the config folder still has its old
            // bytes.
            QCOMPARE(bytesOf(file), home.entry(content));
            return;
        }
        QCOMPARE(login.message(), std::nullopt);
        QCOMPARE(login.status(), LoginItemStatus::enabled);
        const QByteArray written = bytesOf(file);
        // Works in both directions: a kept entry must still have the edit, and a replaced one must
        // have lost it.
        QCOMPARE(written.contains("QT_SCALE_FACTOR=2"), outcome == u"kept");
        // Also for entries that existed before with whatever mode the test's process gave them.
        QCOMPARE(fileMode(file), mode_t(0600));
        // Looks in the folder of the file itself, which for a link is "dotfiles" and not
        // "autostart", so a temporary file left beside the real target would be seen.
        QCOMPARE(folderEntries(QFileInfo(file).path()), QStringList{QFileInfo(file).fileName()});
        // On failure the message is the entry as it was written, which is what one needs to see to
        // find the reason.
        QVERIFY2(home.sessionStartsTrelbo(path), written.constData());
    }

    // Switching off removes the entry; a link goes, never the file it leads to.
    void switchingOffRemovesALinkNotItsFile()
    {
        Home home;
        XdgLoginItemService service = home.service();
        const QByteArray ours = home.entry("[Desktop Entry]\nType=Application\nName=Trelbo\nExec=\"@TRELBO@\"\n");
        // The path of the target, not of the link, so it can still be read after the link has
        // gone.
        const QString file = placeEntry(home, service, u"link"_s, ours);
        QCOMPARE(service.status(), LoginItemStatus::enabled);
        QVERIFY(service.unregister());
        QVERIFY(!entryExists(service.path()));
        QCOMPARE(bytesOf(file), ours);
        QCOMPARE(service.status(), LoginItemStatus::disabled);
    }

    // Programs or identifiers from which no working entry could be made. Each row breaks one rule
    // and keeps the other value valid.
    void unusableCopiesAreUnavailable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("empty path") << QString() << u"dev.trelbo.mac"_s;
        QTest::newRow("relative path") << u"bin/Trelbo"_s << u"dev.trelbo.mac"_s;
        QTest::newRow("line break") << u"/opt/a\nb/Trelbo"_s << u"dev.trelbo.mac"_s;
        QTest::newRow("tab") << u"/opt/a\tb/Trelbo"_s << u"dev.trelbo.mac"_s;
        // The session looks for Exec's program before it reads "%%" as "%": never both found and run.
        QTest::newRow("percent sign") << u"/opt/100%u/Trelbo"_s << u"dev.trelbo.mac"_s;
        QTest::newRow("no identifier") << u"/opt/Trelbo/Trelbo"_s << QString();
        // The identifier becomes a file name, so with "../" in it the entry would land outside the
        // autostart folder.
        QTest::newRow("identifier with a slash") << u"/opt/Trelbo/Trelbo"_s << u"../dev.trelbo.mac"_s;
    }

    // For such copies the status is unavailable, registering fails, and the attempt leaves no
    // trace.
    void unusableCopiesAreUnavailable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, identifier);
        QTemporaryDir home;
        XdgLoginItemService service(home.path(), bundle(identifier), executable);
        QCOMPARE(service.status(), LoginItemStatus::unavailable);
        QVERIFY(!service.register_());
        // Not even the autostart folder: the refusal has to come before the first step on disk.
        QCOMPARE(folderEntries(home.path()), QStringList());
    }

    // Exec goes through two layers of escaping. Inside its quotes a backslash goes before a double
    // quote, backtick, dollar sign or backslash; the key file then doubles each backslash. So a"b
    // is written a\\"b in the file. TryExec has only the key-file layer, so its quotes, backticks
    // and dollar signs stay bare.
    void execQuotesThePath_data()
    {
        QTest::addColumn<QString>("folder"); // in the home folder, holding the program "Trelbo"
        QTest::addColumn<QByteArray>("exec");
        QTest::addColumn<QByteArray>("tryExec");
        QTest::newRow("space") << u"My Apps"_s << QByteArray("Exec=\"@HOME@/My Apps/Trelbo\"")
                               << QByteArray("TryExec=@HOME@/My Apps/Trelbo");
        QTest::newRow("double quote") << u"a\"b"_s << QByteArray("Exec=\"@HOME@/a\\\\\"b/Trelbo\"")
                                      << QByteArray("TryExec=@HOME@/a\"b/Trelbo");
        QTest::newRow("backtick") << u"a`b"_s << QByteArray("Exec=\"@HOME@/a\\\\`b/Trelbo\"")
                                  << QByteArray("TryExec=@HOME@/a`b/Trelbo");
        // The folder's name really contains "$HOME", which must reach the program as those five
        // characters and not be replaced by a variable.
        QTest::newRow("dollar") << u"a$HOME"_s << QByteArray("Exec=\"@HOME@/a\\\\$HOME/Trelbo\"")
                                << QByteArray("TryExec=@HOME@/a$HOME/Trelbo");
        // One backslash in the name: Exec's quoting makes it two and the key file makes those
        // four, while TryExec has just the two from the key file. The literals here show twice as
        // many, as C++ escapes them again.
        QTest::newRow("backslash") << u"a\\b"_s << QByteArray("Exec=\"@HOME@/a\\\\\\\\b/Trelbo\"")
                                   << QByteArray("TryExec=@HOME@/a\\\\b/Trelbo");
    }

    // Compares the written lines and then lets the validator, the service and the session read
    // them, so that writing and reading are proved to fit together.
    void execQuotesThePath()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, exec);
        QFETCH(QByteArray, tryExec);
        Home home;
        QVERIFY(QDir(home.path()).mkdir(folder));
        const QString executable = home.path(folder + u"/Trelbo"_s);
        // A real program at the odd path is needed, since the launch at the end must find it and
        // run it.
        home.addProgram(executable);
        XdgLoginItemService service(home.config(), bundle(u"dev.trelbo.mac"_s), executable);
        QVERIFY(service.register_());
        const QList<QByteArray> lines = bytesOf(service.path()).split('\n');
        // The expected line goes through entry() because the home's path is not known in the
        // table. The message shows the whole entry if the line is missing.
        QVERIFY2(lines.contains(home.entry(exec)), bytesOf(service.path()).constData());
        QVERIFY2(lines.contains(home.entry(tryExec)), bytesOf(service.path()).constData());
        const auto [exit, output] = validate(service.path());
        QVERIFY2(exit == 0, qPrintable(output));
        QCOMPARE(service.status(), LoginItemStatus::enabled);
        QVERIFY(home.sessionStartsTrelbo(service.path()));
    }

    void aFileWhereTheFolderGoesFailsTheChange()
    {
        QTemporaryDir home;
        // A plain file with the folder's name, so the service cannot create the folder or put an
        // entry in it.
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
        // The click had already flipped the switch, so it must have been set back to match the
        // status.
        QVERIFY(!view.toggle()->isChecked());
        QVERIFY(shown(view.errorNotice(), view));
        QCOMPARE(view.errorNotice()->title(), texts::loginChangeFailed.toString());
        // After a failure the view offers the way to the settings, but no "cancel request",
        // because no request is pending.
        QVERIFY(shown(view.openSettingsButton(), view));
        QCOMPARE(view.openSettingsButton()->text(), texts::loginOpenSettings.toString());
        QVERIFY(!shown(view.cancelRequestButton(), view));
    }

    // The full layout has a description in each row. The compact one drops it, except when the
    // feature is unavailable and the text is the only explanation for the disabled switch.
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
        // Awaiting approval shows the switch as off yet still lets it be used, and brings up the
        // notice with its two buttons.
        QTest::newRow("full, awaiting approval") << S::needsApproval << false << false << true << about << true;
        QTest::newRow("full, unavailable") << S::unavailable << false << false << false << unavailable << false;
        QTest::newRow("compact, off: the header only") << S::disabled << true << false << true << QString() << false;
        QTest::newRow("compact, on: the header only") << S::enabled << true << true << true << QString() << false;
        QTest::newRow("compact, awaiting approval") << S::needsApproval << true << false << true << QString() << true;
        QTest::newRow("compact, unavailable") << S::unavailable << true << false << false << unavailable << false;
    }

    // Builds the view for each status without showing it; visibility is therefore asked through
    // shown(), relative to the view.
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
        // No change has been tried yet, so no status on its own may bring up the error notice.
        QVERIFY(!shown(view.errorNotice(), view));
        QCOMPARE(shown(view.openSettingsButton(), view), approval);
        QCOMPARE(shown(view.cancelRequestButton(), view), approval);
        if (approval) {
            // Cancelling a request is the same call as switching off, so it shows up in the fake's
            // count of removals.
            QTest::mouseClick(view.cancelRequestButton(), Qt::LeftButton);
            QCOMPARE(login.service->unregisters, 1);
            QTest::mouseClick(view.openSettingsButton(), Qt::LeftButton);
            QCOMPARE(login.service->settingsOpened, 1);
        }
    }

    // Here the call succeeds but the status stays off, so there is no error to show and the switch
    // itself has to give the true answer.
    void theSwitchSnapsBackWhenNothingChanged()
    {
        Login login = makeLogin(LoginItemStatus::disabled);
        login.service->afterRegister = std::nullopt; // registered, but the desktop still says off
        LoginItemView view(*login.login);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QTest::mouseClick(view.toggle(), Qt::LeftButton);
        QCOMPARE(login.service->registers, 1);
        // A click alone flips the widget. Without an update from the model afterwards, the switch
        // would stay on while the status says off.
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
        // Two registrations for two clicks. The refresh turned the switch off by program, and if
        // the view took that for a click, a removal would be counted in the next line.
        QCOMPARE(login.service->registers, 2);
        QCOMPARE(login.service->unregisters, 0);
    }
};

// Supplies main() and runs the slots of the class. The .moc include after it is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(LaunchAtLoginTest)
#include "tst_launch_at_login.moc"
