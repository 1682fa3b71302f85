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

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isGroupName(QByteArrayView name)
{
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '[' || c == ']' || (static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    });
}

// A key, with or without a language in brackets ("Name[de]").
bool isKeyName(QByteArrayView key)
{
    const qsizetype open = key.indexOf('[');
    const QByteArrayView name = open < 0 ? key : key.first(open);
    if (name.isEmpty() || name.contains(']') || name.front() == ' ' || name.back() == ' ')
        return false;
    if (open < 0)
        return true;
    const QByteArrayView language = key.sliced(open + 1);
    if (language.isEmpty() || language.back() != ']')
        return false;
    return std::all_of(language.begin(), language.end() - 1, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
               || c == '.' || c == '@' || static_cast<unsigned char>(c) >= 0x80;
    });
}

// One key of an entry, where the file has it.
struct KeyLine {
    qsizetype line = 0; // its index among the file's lines
    QByteArray group;
    QByteArray key;
    QByteArray value;
};

// Every key of a desktop entry file in file order, read as GLib's key-file reader reads one: lines
// end in "\n" (a "\r" before it dropped); blank lines and those starting with "#" are comments;
// "[group]" opens a group (a group named again continues it); "key=value" with the space around
// "=" dropped belongs to the group above it. None when the reader refuses the file: a line that is
// none of these, a bad group or key name, a key before any group, an encoding other than UTF-8.
struct KeyFile {
    QList<KeyLine> keys;
    QList<QByteArray> groups;
};

std::optional<KeyFile> keyLines(const QList<QByteArray>& lines)
{
    KeyFile file;
    std::optional<QByteArray> first; // the file's first group
    std::optional<QByteArray> group;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArrayView line = lines[index];
        if (line.endsWith('\r'))
            line.chop(1);
        while (!line.isEmpty() && isAsciiSpace(line.front()))
            line = line.sliced(1);
        if (line.isEmpty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return std::nullopt;
            const QByteArrayView after = line.sliced(close + 1);
            const QByteArrayView name = line.sliced(1, close - 1);
            if (!std::all_of(after.begin(), after.end(), [](char c) { return c == ' ' || c == '\t'; })
                || !isGroupName(name))
                return std::nullopt;
            group = name.toByteArray();
            if (!first)
                first = group;
            file.groups.append(*group);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || !group)
            return std::nullopt;
        QByteArrayView key = line.first(equals);
        while (!key.isEmpty() && isAsciiSpace(key.back()))
            key.chop(1);
        QByteArrayView value = line.sliced(equals + 1);
        while (!value.isEmpty() && isAsciiSpace(value.front()))
            value = value.sliced(1);
        if (!isKeyName(key))
            return std::nullopt;
        if (group == first && key == "Encoding" && value.compare("UTF-8", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        file.keys.append(KeyLine{index, *group, key.toByteArray(), value.toByteArray()});
    }
    return file;
}

// The keys of the [Desktop Entry] group, the last value of each; none when the reader refuses the
// file or it has no such group.
std::optional<QHash<QByteArray, QByteArray>> desktopEntryKeys(const QByteArray& text)
{
    const QByteArray entryGroup = "Desktop Entry";
    const std::optional<KeyFile> file = keyLines(text.split('\n'));
    if (!file || !file->groups.contains(entryGroup))
        return std::nullopt;
    QHash<QByteArray, QByteArray> keys;
    for (const KeyLine& line : file->keys) {
        if (line.group == entryGroup)
            keys.insert(line.key, line.value);
    }
    return keys;
}

// A key-file boolean: "true" or "1", "false" or "0", up to the first space; none for anything else.
std::optional<bool> keyFileBoolean(QByteArrayView value)
{
    qsizetype length = 0;
    while (length < value.size() && !isAsciiSpace(value[length]))
        ++length;
    const QByteArrayView word = value.first(length);
    if (word == "true" || word == "1")
        return true;
    if (word == "false" || word == "0")
        return false;
    return std::nullopt;
}

// A key-file string: "\s", "\n", "\t", "\r" and "\\" unescaped; another escape stays as it is.
QString keyFileText(QByteArrayView value)
{
    QByteArray text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default: text += '\\'; text += next; break;
        }
    }
    return QString::fromUtf8(text);
}

// An Exec line's arguments as a shell splits them (the quoting desktop entries use: double quotes
// with "\" before " ` $ \, single quotes, "\" outside quotes), "%%" read as "%". None when a quote
// is left open.
std::optional<QStringList> execArguments(QStringView exec)
{
    QStringList arguments;
    QString current;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                arguments.append(std::exchange(current, QString()));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            const qsizetype close = exec.indexOf(u'\'', i + 1);
            if (close < 0)
                return std::nullopt;
            current += exec.sliced(i + 1, close - i - 1);
            i = close;
        } else if (c == u'"') {
            for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
                if (exec[i] == u'\\' && i + 1 < exec.size()
                    && QStringView(u"\"`$\\\n").contains(exec[i + 1]))
                    ++i;
                current += exec[i];
            }
            if (i == exec.size())
                return std::nullopt;
        } else if (c == u'\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else {
            current += c;
        }
    }
    if (inWord)
        arguments.append(current);
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// The program a command starts: its first argument, or behind env (its options and variables)
// the command env runs. None when that cannot be told.
std::optional<QString> startedProgram(QStringList arguments)
{
    while (!arguments.isEmpty() && (arguments.front() == u"env" || arguments.front().endsWith(u"/env"))) {
        arguments.removeFirst();
        while (!arguments.isEmpty()) {
            const QString argument = arguments.front();
            if (argument == u"--") {
                arguments.removeFirst();
                break;
            }
            if (argument == u"-" || argument == u"-i" || argument == u"-0" || argument == u"-v"
                || argument == u"--ignore-environment" || argument == u"--null" || argument == u"--debug"
                || argument.startsWith(u"--unset=") || argument.startsWith(u"--chdir=")) {
                arguments.removeFirst();
            } else if (argument == u"-u" || argument == u"-C" || argument == u"--unset" || argument == u"--chdir") {
                arguments.remove(0, std::min<qsizetype>(2, arguments.size()));
            } else if ((argument.startsWith(u"-u") || argument.startsWith(u"-C")) && !argument.startsWith(u"--")) {
                arguments.removeFirst();
            } else if (argument.startsWith(u'-')) {
                return std::nullopt; // an option that may change what runs (-S splits a line, say)
            } else if (argument.indexOf(u'=') > 0) {
                arguments.removeFirst(); // a variable
            } else {
                break;
            }
        }
    }
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return std::nullopt;
    return arguments.front();
}

// What a session makes of an entry: whether it starts it at all (it loads, is not hidden, not
// switched off) and which program its Exec starts.
struct SessionReading {
    bool loads = false;
    bool switchedOn = false;
    std::optional<QString> program;
};

SessionReading readEntry(const QByteArray& text)
{
    SessionReading reading;
    const std::optional<QHash<QByteArray, QByteArray>> keys = desktopEntryKeys(text);
    if (!keys)
        return reading;
    reading.loads = true;
    const bool hidden = keyFileBoolean(keys->value("Hidden")).value_or(false);
    const auto enabled = keys->constFind("X-GNOME-Autostart-enabled");
    reading.switchedOn = !hidden && (enabled == keys->cend() || keyFileBoolean(*enabled).value_or(false));
    if (const std::optional<QStringList> arguments = execArguments(keyFileText(keys->value("Exec"))))
        reading.program = startedProgram(*arguments);
    return reading;
}

// `text` with every line of the [Desktop Entry] group that hides the entry or switches it off
// saying the opposite; the rest of the file as it was.
QByteArray switchedOn(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    const std::optional<KeyFile> file = keyLines(lines);
    for (const KeyLine& key : file ? file->keys : QList<KeyLine>()) {
        if (key.group != "Desktop Entry")
            continue;
        const bool crlf = lines[key.line].endsWith('\r');
        if (key.key == "Hidden")
            lines[key.line] = "Hidden=false";
        else if (key.key == "X-GNOME-Autostart-enabled")
            lines[key.line] = "X-GNOME-Autostart-enabled=true";
        else
            continue;
        if (crlf)
            lines[key.line] += '\r';
    }
    return lines.join('\n');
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
    // An entry that starts another copy (another path) is not this program's launch at login.
    const SessionReading reading = readEntry(read.bytes);
    return reading.loads && reading.switchedOn && reading.program == m_executable ? LoginItemStatus::enabled
                                                                                  : LoginItemStatus::disabled;
}

bool XdgLoginItemService::register_()
{
    if (!usable() || makeFolders(folder()) != 0)
        return false;
    // An entry that starts this program already (one the user edited, say) is kept: only what
    // keeps it from starting changes.
    const CappedRead read = readCapped(path(), maxEntryBytes, Links::refuse);
    if (read.ok()) {
        const SessionReading reading = readEntry(read.bytes);
        if (reading.loads && reading.program == m_executable)
            return writeAtomically(path(), switchedOn(read.bytes)) == 0;
    }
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
