#include "app/controls/xdg_login_item_service.h"

#include "model/product_identity.h"
#include "platform/file_io.h"

#include <QDesktopServices>
#include <QHash>
#include <QUrl>
#include <optional>

namespace trelbo {

namespace {

constexpr qint64 maxEntryBytes = 64 * 1024;
const QString identifierKey = QStringLiteral("CFBundleIdentifier");

bool holdsControl(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isFileName(QStringView name)
{
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
               || c == u'-' || c == u'_';
    });
}

// The key file's string escape: a backslash is written doubled.
QString keyFileString(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// The program as one quoted argument of Exec: inside the quotes ", `, $ and \ take a backslash,
// then the whole value takes the string escape and a literal "%" is written "%%".
QString execValue(QStringView executable)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return keyFileString(quoted).replace(u'%', QStringLiteral("%%"));
}

// The program an Exec value starts (its first argument), reading what execValue() writes and any
// entry of the desktop entry format: the string escapes first, then a quoted or a plain first
// argument, then "%%" for "%". None for a value it cannot read.
std::optional<QString> execProgram(const QByteArray& value)
{
    const QString text = QString::fromUtf8(value);
    QString unescaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            unescaped += text[i];
            continue;
        }
        const QChar next = text[++i];
        unescaped += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t')
                     : next == u'r' ? QChar(u'\r') : next;
    }
    QString program;
    if (unescaped.startsWith(u'"')) {
        qsizetype i = 1;
        for (; i < unescaped.size() && unescaped[i] != u'"'; ++i) {
            if (unescaped[i] == u'\\' && i + 1 < unescaped.size())
                ++i;
            program += unescaped[i];
        }
        if (i == unescaped.size())
            return std::nullopt; // the closing quote is missing
    } else {
        program = unescaped.section(u' ', 0, 0);
    }
    if (program.isEmpty())
        return std::nullopt;
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// The keys of the file's [Desktop Entry] group (first value of each); none without that group.
std::optional<QHash<QByteArray, QByteArray>> desktopEntryKeys(const QByteArray& text)
{
    std::optional<QHash<QByteArray, QByteArray>> keys;
    bool inEntry = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Only the first [Desktop Entry] group counts.
            inEntry = line == "[Desktop Entry]" && !keys;
            if (inEntry)
                keys.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || equals <= 0)
            continue;
        const QByteArray key = line.first(equals).trimmed();
        if (!keys->contains(key))
            keys->insert(key, line.sliced(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

XdgLoginItemService::XdgLoginItemService(QString configHome, BundleInfo info, QString executable)
    : m_configHome(std::move(configHome)), m_info(std::move(info)), m_executable(std::move(executable))
{
}

QString XdgLoginItemService::folder() const
{
    return m_configHome + QStringLiteral("/autostart");
}

QString XdgLoginItemService::path() const
{
    const QString identifier = m_info.string(identifierKey).value_or(QString());
    return isFileName(identifier) ? folder() + u'/' + identifier + QStringLiteral(".desktop") : QString();
}

bool XdgLoginItemService::usable() const
{
    return m_executable.startsWith(u'/') && !holdsControl(m_executable) && !path().isEmpty();
}

QByteArray XdgLoginItemService::entry(const QString& name, const QString& executable)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + keyFileString(name) + u'\n';
    text += QStringLiteral("Exec=") + execValue(executable) + u'\n';
    text += QStringLiteral("TryExec=") + keyFileString(executable) + u'\n';
    text += QStringLiteral("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    // A short delay and the panel first: the tray host must be up before the program picks its
    // tray protocol, which it does once per run.
    text += QStringLiteral("X-GNOME-Autostart-Delay=2\nX-KDE-autostart-after=panel\nX-LXQt-Need-Tray=true\n");
    return text.toUtf8();
}

LoginItemStatus XdgLoginItemService::status() const
{
    if (!usable())
        return LoginItemStatus::unavailable;
    const CappedRead read = readCapped(path(), maxEntryBytes, Links::refuse);
    if (!read.ok())
        return LoginItemStatus::disabled;
    const std::optional<QHash<QByteArray, QByteArray>> keys = desktopEntryKeys(read.bytes);
    if (!keys || keys->value("Hidden") == "true" || keys->value("X-GNOME-Autostart-enabled") == "false")
        return LoginItemStatus::disabled;
    // An entry that starts another copy (another path) is not this program's launch at login.
    if (execProgram(keys->value("Exec")) != m_executable)
        return LoginItemStatus::disabled;
    return LoginItemStatus::enabled;
}

bool XdgLoginItemService::register_()
{
    if (!usable() || makeFolders(folder()) != 0)
        return false;
    return writeAtomically(path(), entry(AppEnvironment::from(m_info).name(), m_executable)) == 0;
}

bool XdgLoginItemService::unregister()
{
    const QString file = path();
    return !file.isEmpty() && removeFile(file) == 0;
}

void XdgLoginItemService::openSettings()
{
    if (makeFolders(folder()) == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder()));
}

} // namespace trelbo
