#include "app/controls/xdg_login_item_service.h"

#include "model/product_identity.h"
#include "platform/file_io.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace trelbo {

namespace {

// Far beyond any desktop entry; the session reads one of any length, a larger one reads as none.
constexpr qint64 maxEntryBytes = 16 * 1024 * 1024;
// As many links as the kernel follows in one path.
constexpr int maxLinks = 40;
// Commands behind env behind env: as deep as anyone writes them.
constexpr int maxCommands = 8;
const QString identifierKey = QStringLiteral("CFBundleIdentifier");
const QByteArray desktopGroup = "Desktop Entry";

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

// ---- The key file, as GLib's reader reads one -------------------------------------------------

// GLib's white space (g_ascii_isspace): the C locale's without the vertical tab.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// `text` as GLib's C strings see it: up to its first NUL.
QByteArrayView upToNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

// The UTF-8 character at the start of `text` and its length in bytes; none for a sequence that is
// cut short, overlong, a surrogate or past U+10FFFF.
std::optional<std::pair<char32_t, qsizetype>> utf8Character(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto lead = uchar(text.front());
    if (lead < 0x80)
        return std::pair{char32_t(lead), qsizetype(1)};
    // The sequence's length, the lead byte's bits, and the least value of that length.
    const auto [length, bits, least] = (lead & 0xE0) == 0xC0   ? std::tuple{2, lead & 0x1F, 0x80}
                                       : (lead & 0xF0) == 0xE0 ? std::tuple{3, lead & 0x0F, 0x800}
                                       : (lead & 0xF8) == 0xF0 ? std::tuple{4, lead & 0x07, 0x10000}
                                                               : std::tuple{0, 0, 0};
    if (length == 0)
        return std::nullopt;
    char32_t value = char32_t(bits);
    if (text.size() < length)
        return std::nullopt;
    for (qsizetype i = 1; i < length; ++i) {
        const auto next = uchar(text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < char32_t(least) || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return std::pair{value, qsizetype(length)};
}

bool isUtf8(QByteArrayView text)
{
    while (!text.isEmpty()) {
        const auto character = utf8Character(text);
        if (!character)
            return false;
        text = text.sliced(character->second);
    }
    return true;
}

bool isGroupName(QByteArrayView name)
{
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '[' || c == ']' || (static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    });
}

// A key, with or without a language in brackets ("Name[de]"): no "=", "[" or "]" in its name,
// which neither starts nor ends with a space; a language of letters, digits (of any script) and
// "-", "_", "." and "@", an empty one too.
bool isKeyName(QByteArrayView key)
{
    const qsizetype open = key.indexOf('[');
    const QByteArrayView name = open < 0 ? key : key.first(open);
    if (name.isEmpty() || name.contains(']') || name.front() == ' ' || name.back() == ' ')
        return false;
    if (open < 0)
        return true;
    QByteArrayView language = key.sliced(open + 1);
    while (!language.isEmpty()) {
        const char c = language.front();
        const auto character = utf8Character(language);
        if (c != '-' && c != '_' && c != '.' && c != '@' && !(character && QChar::isLetterOrNumber(character->first)))
            break;
        // On to the next character's first byte, as GLib steps.
        language = language.sliced(1);
        while (!language.isEmpty() && (uchar(language.front()) & 0xC0) == 0x80)
            language = language.sliced(1);
    }
    return language == "]";
}

// A group's line: "[" and up to a NUL, after its first "]" only spaces and tabs (GLib steps over
// UTF-8 continuation bytes there too). Its name: what stands before the last "]" of the whole
// line, up to a NUL. None for a line that is no group's.
std::optional<QByteArray> groupOfLine(QByteArrayView line)
{
    const QByteArrayView text = upToNul(line);
    const qsizetype close = text.indexOf(']');
    if (!text.startsWith('[') || close < 0)
        return std::nullopt;
    const QByteArrayView after = text.sliced(close + 1);
    if (!std::all_of(after.begin(), after.end(),
                     [](char c) { return c == ' ' || c == '\t' || (uchar(c) & 0xC0) == 0x80; }))
        return std::nullopt;
    return upToNul(line.sliced(1, line.lastIndexOf(']') - 1)).toByteArray();
}

// One key of an entry, where the file has it.
struct KeyLine {
    qsizetype line = 0; // its index among the file's lines
    QByteArray group;
    QByteArray key;
    QByteArray value; // up to a NUL, as the reader keeps it
};

// A desktop entry file as GLib's key-file reader (which desktop sessions build on) reads it.
// Lines end in "\n", a "\r" before it dropped; a line starting (after white space) with "#" or a
// NUL, or blank, is a comment; "[group]" opens a group, a group named again continues it;
// "key=value", white space around "=" dropped, belongs to the group above it. The file is refused
// for a line that is none of these, a bad group or key name, a key before any group, an encoding
// other than UTF-8 named in the first group, or no content at all.
struct KeyFile {
    QList<QByteArray> lines; // as they stand in the file, "\r" included
    QList<KeyLine> keys;     // in file order
    QByteArray startGroup;   // the first group

    // The last value of a key; none without one.
    std::optional<QByteArray> value(QByteArrayView group, QByteArrayView key) const
    {
        const auto found = std::find_if(keys.crbegin(), keys.crend(),
                                        [&](const KeyLine& line) { return line.group == group && line.key == key; });
        return found == keys.crend() ? std::nullopt : std::optional(found->value);
    }
};

std::optional<KeyFile> readKeyFile(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    KeyFile file;
    file.lines = text.split('\n');
    std::optional<QByteArray> group;
    for (qsizetype index = 0; index < file.lines.size(); ++index) {
        QByteArrayView line = file.lines[index];
        if (index + 1 < file.lines.size() && line.endsWith('\r'))
            line.chop(1);
        while (!line.isEmpty() && isSpace(line.front()))
            line = line.sliced(1);
        if (line.isEmpty() || line.front() == '#' || line.front() == '\0')
            continue;
        if (const std::optional<QByteArray> name = groupOfLine(line)) {
            if (!isGroupName(*name))
                return std::nullopt;
            group = name;
            if (file.startGroup.isEmpty())
                file.startGroup = *name;
            continue;
        }
        const qsizetype equals = upToNul(line).indexOf('=');
        if (equals <= 0 || !group)
            return std::nullopt;
        QByteArrayView key = line.first(equals);
        while (isSpace(key.back()))
            key.chop(1);
        if (!isKeyName(key))
            return std::nullopt;
        QByteArrayView value = line.sliced(equals + 1);
        while (!value.isEmpty() && isSpace(value.front()))
            value = value.sliced(1);
        if (*group == file.startGroup && key == "Encoding"
            && (value.size() != 5 || value.compare("UTF-8", Qt::CaseInsensitive) != 0))
            return std::nullopt;
        file.keys.append(KeyLine{index, *group, key.toByteArray(), upToNul(value).toByteArray()});
    }
    return file;
}

// A key-file string unescaped: "\s", "\n", "\t", "\r" and "\\" read as what they stand for. As a
// list, items end at each ";" ("\;" is one inside an item) and the last counts only when not
// empty. None for a value that is not UTF-8, and for a list with another escape or a "\" at its
// end; in a string another escape stays as written and a "\" at the end goes.
std::optional<QList<QByteArray>> unescaped(QByteArrayView value, bool list)
{
    if (!isUtf8(value))
        return std::nullopt;
    QList<QByteArray> items;
    QByteArray item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ';' && list) {
            items.append(std::exchange(item, QByteArray()));
            continue;
        }
        if (c != '\\') {
            item += c;
            continue;
        }
        if (++i == value.size()) {
            if (list)
                return std::nullopt;
            break;
        }
        switch (const char next = value[i]) {
        case 's': item += ' '; break;
        case 'n': item += '\n'; break;
        case 't': item += '\t'; break;
        case 'r': item += '\r'; break;
        case '\\': item += '\\'; break;
        default:
            if (list && next != ';')
                return std::nullopt;
            if (!list)
                item += '\\';
            item += next;
            break;
        }
    }
    if (!list || !item.isEmpty())
        items.append(item);
    return items;
}

// A key-file boolean: "true" or "1", "false" or "0", with nothing after it but white space; none
// for anything else.
std::optional<bool> booleanValue(QByteArrayView value)
{
    while (!value.isEmpty() && isSpace(value.back()))
        value.chop(1);
    if (value == "true" || value == "1")
        return true;
    if (value == "false" || value == "0")
        return false;
    return std::nullopt;
}

// ---- Exec, as the session parses and runs it -------------------------------------------------

// An Exec line's words as GLib's shell parser (g_shell_parse_argv) splits them: apart at blanks
// and line breaks outside quotes; "#" after a blank or a line break starts a comment to the end
// of the line; inside "'" everything as it stands; inside "\"" a "\" before " \ ` $ or a line
// break taken away; elsewhere a "\" takes the next character as it is (and a line break away).
// None for a quote left open, a "\" at the end, or no word at all.
std::optional<QList<QByteArray>> shellWords(QByteArrayView line)
{
    // The words with their quoting, as the line splits into them.
    QList<QByteArray> tokens;
    std::optional<QByteArray> token;
    const auto end = [&] {
        if (token)
            tokens.append(*std::exchange(token, std::nullopt));
    };
    char quote = 0; // "'", "\"", "\\" (the next character escaped) or "#" (a comment)
    bool escaping = false; // an odd run of "\" just before: the next "\"" does not close a quote
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '\\') {
            if (c != '\n')
                token = token.value_or(QByteArray()) + '\\' + c;
            quote = 0;
        } else if (quote == '#') {
            while (i < line.size() && line[i] != '\n')
                ++i;
            quote = 0;
            if (i == line.size())
                break;
        } else if (quote != 0) {
            if (c == quote && !(quote == '"' && escaping))
                quote = 0;
            token = token.value_or(QByteArray()) + c;
        } else if (c == '\n') {
            end();
        } else if (c == ' ' || c == '\t') {
            end();
        } else if (c == '\'' || c == '"') {
            token = token.value_or(QByteArray()) + c;
            quote = c;
        } else if (c == '\\') {
            quote = c;
        } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\n')) {
            quote = c;
        } else {
            token = token.value_or(QByteArray()) + c;
        }
        escaping = i < line.size() && line[i] == '\\' && !escaping;
    }
    end();
    if (quote != 0 || tokens.isEmpty())
        return std::nullopt;

    QList<QByteArray> words;
    for (const QByteArray& quoted : std::as_const(tokens)) {
        QByteArray word;
        for (qsizetype i = 0; i < quoted.size();) {
            const char c = quoted[i++];
            if (c == '\\') {
                if (i < quoted.size() && quoted[i] != '\n')
                    word += quoted[i];
                ++i;
            } else if (c == '\'') {
                const qsizetype close = quoted.indexOf('\'', i);
                if (close < 0)
                    return std::nullopt;
                word += quoted.sliced(i, close - i);
                i = close + 1;
            } else if (c == '"') {
                bool closed = false;
                while (i < quoted.size() && !closed) {
                    const char inner = quoted[i++];
                    if (inner == '"') {
                        closed = true;
                    } else if (inner == '\\' && i < quoted.size() && QByteArrayView("\"\\`$\n").contains(quoted[i])) {
                        word += quoted[i++];
                    } else {
                        word += inner;
                    }
                }
                if (!closed)
                    return std::nullopt;
            } else {
                word += c;
            }
        }
        words.append(word);
    }
    return words;
}

// A word quoted for the shell as GLib quotes one: in "'", each "'" written "'\''".
QByteArray shellQuoted(QByteArrayView word)
{
    return "'" + word.toByteArray().replace("'", "'\\''") + "'";
}

// Exec with its field codes expanded as the session expands them with no file to open: "%%" a
// "%", "%c" the name, "%k" the entry's file, "%i" "--icon" and the icon, every other code nothing;
// a "%" at the very end stays.
QByteArray expandedExec(QByteArrayView exec, const std::optional<QByteArray>& name,
                        const std::optional<QByteArray>& icon, const QByteArray& file)
{
    QByteArray expanded;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            expanded += exec[i];
            continue;
        }
        switch (exec[++i]) {
        case '%': expanded += '%'; break;
        case 'c': expanded += shellQuoted(name.value_or("Unnamed")); break;
        case 'k': expanded += shellQuoted(file); break;
        case 'i':
            if (icon) {
                // The session drops an image file's ending from an icon that is no path.
                QByteArray iconName = *icon;
                const qsizetype dot = iconName.lastIndexOf('.');
                if (!iconName.startsWith('/') && dot >= 0
                    && (iconName.endsWith(".png") || iconName.endsWith(".xpm") || iconName.endsWith(".svg")))
                    iconName.truncate(dot);
                expanded += "--icon " + shellQuoted(iconName);
            }
            break;
        default: break;
        }
    }
    return expanded;
}

// The real path of `path`, its links followed; empty when it does not exist.
QByteArray realPath(const QByteArray& path)
{
    char real[PATH_MAX];
    return !path.isEmpty() && ::realpath(path.constData(), real) != nullptr ? QByteArray(real) : QByteArray();
}

// A file the system would run: not a folder, executable for us (for the superuser, by anyone).
bool isRunnable(const QByteArray& file)
{
    struct stat info {};
    if (file.isEmpty() || ::stat(file.constData(), &info) != 0 || S_ISDIR(info.st_mode)
        || ::access(file.constData(), X_OK) != 0)
        return false;
    return ::getuid() != 0 || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool isFolder(const QByteArray& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && ::access(path.constData(), X_OK) == 0;
}

// A command about to run: its words, the PATH it is looked for in (none: unset) and its folder.
struct Command {
    QList<QByteArray> words;
    std::optional<QByteArray> path;
    QByteArray folder;
};

// Where a command's program is found: a name with a "/" as it stands (within the command's
// folder), any other in the folders of PATH in order (an empty one: the command's folder), or of
// `unsetPath` without PATH; the first file that runs.
std::optional<QByteArray> programOf(const Command& command, const QByteArray& unsetPath)
{
    const QByteArray& name = command.words.front();
    const auto located = [&](const QByteArray& file) { return file.startsWith('/') ? file : command.folder + '/' + file; };
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains('/')) {
        const QByteArray file = located(name);
        return isRunnable(file) ? std::optional(file) : std::nullopt;
    }
    for (const QByteArray& folder : command.path.value_or(unsetPath).split(':')) {
        const QByteArray file = located(folder.isEmpty() ? name : folder + '/' + name);
        if (isRunnable(file))
            return file;
    }
    return std::nullopt;
}

// env(1) itself: the program /usr/bin/env is, not any file of that name.
bool isEnv(const QByteArray& program)
{
    static const QByteArray env = realPath("/usr/bin/env");
    return !env.isEmpty() && realPath(program) == env;
}

// env's long options, and the short one each stands for ("B", "D", "I", "L", "h" and "V" have
// none); a shortened name takes the one option it begins.
struct LongOption {
    QByteArrayView name;
    char option;
    enum Argument { none, required, optional } argument;
};
constexpr LongOption envLongOptions[] = {
    {"ignore-environment", 'i', LongOption::none},  {"null", '0', LongOption::none},
    {"unset", 'u', LongOption::required},          {"chdir", 'C', LongOption::required},
    {"split-string", 'S', LongOption::required},   {"block-signal", 'B', LongOption::optional},
    {"default-signal", 'D', LongOption::optional}, {"ignore-signal", 'I', LongOption::optional},
    {"list-signal-handling", 'L', LongOption::none}, {"debug", 'v', LongOption::none},
    {"help", 'h', LongOption::none},               {"version", 'V', LongOption::none},
};

const LongOption* envLongOption(QByteArrayView name)
{
    const LongOption* found = nullptr;
    for (const LongOption& option : envLongOptions) {
        if (option.name == name)
            return &option;
        if (option.name.startsWith(name)) {
            if (found)
                return nullptr; // ambiguous
            found = &option;
        }
    }
    return found;
}

// The command env(1) (coreutils) runs, given env's own command: its options (clustered, long ones
// shortened, up to the first word that is none or "--"), "-" for -i, then NAME=VALUE words. None
// when env runs nothing (no command, a bad option, -0 with a command, a name -u cannot unset, a
// folder -C cannot enter, --help, --version) and when what it runs cannot be told here (-S, which
// splits a string into words, and signals named for the signal options).
std::optional<Command> commandOfEnv(const Command& env)
{
    const QList<QByteArray>& words = env.words;
    bool clear = false;
    bool null = false;
    QList<QByteArray> unset;
    std::optional<QByteArray> folder;
    // Applies one option; false when env would run nothing, or what it runs cannot be told.
    const auto apply = [&](char option, const std::optional<QByteArray>& argument) {
        switch (option) {
        case 'i': clear = true; return true;
        case '0': null = true; return true;
        case 'v': case 'L': return true;
        case 'u':
            unset.append(*argument);
            return !argument->isEmpty() && !argument->contains('=');
        case 'C': folder = argument; return true;
        case 'B': case 'D': case 'I': return !argument;
        default: return false; // -S, --help, --version and what env does not know
        }
    };
    qsizetype i = 1;
    for (; i < words.size(); ++i) {
        const QByteArray& word = words[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (!word.startsWith('-') || word == "-")
            break;
        if (word.startsWith("--")) {
            const qsizetype equals = word.indexOf('=');
            const LongOption* option = envLongOption(QByteArrayView(word).sliced(2, (equals < 0 ? word.size() : equals) - 2));
            if (!option)
                return std::nullopt;
            std::optional<QByteArray> argument;
            if (equals >= 0)
                argument = word.sliced(equals + 1);
            if (option->argument == LongOption::none && argument)
                return std::nullopt;
            if (option->argument == LongOption::required && !argument) {
                if (++i == words.size())
                    return std::nullopt;
                argument = words[i];
            }
            if (!apply(option->option, argument))
                return std::nullopt;
            continue;
        }
        for (qsizetype at = 1; at < word.size(); ++at) {
            const char option = word[at];
            if (option == 'u' || option == 'C' || option == 'S') {
                QByteArray argument = word.sliced(at + 1);
                if (argument.isEmpty()) {
                    if (++i == words.size())
                        return std::nullopt;
                    argument = words[i];
                }
                if (!apply(option, argument))
                    return std::nullopt;
                break;
            }
            if (!QByteArrayView("i0v").contains(option) || !apply(option, std::nullopt))
                return std::nullopt;
        }
    }
    if (i < words.size() && words[i] == "-") {
        clear = true;
        ++i;
    }
    Command command{{}, clear ? std::nullopt : env.path, env.folder};
    if (unset.contains("PATH"))
        command.path = std::nullopt;
    for (; i < words.size() && words[i].contains('='); ++i) {
        if (words[i].startsWith("PATH="))
            command.path = words[i].sliced(5);
    }
    if (i == words.size() || null)
        return std::nullopt;
    if (folder) {
        command.folder = folder->startsWith('/') ? *folder : env.folder + '/' + *folder;
        if (!isFolder(command.folder))
            return std::nullopt;
    }
    command.words = words.sliced(i);
    return command;
}

// What the session runs for a command: its program, or behind env(1) the command env runs,
// followed as far as it leads. None when nothing runs or that cannot be told.
std::optional<QByteArray> programRun(Command command)
{
    // Without PATH, GLib looks in these folders for the program it starts, env in the first two.
    QByteArray unsetPath = "/bin:/usr/bin:.";
    for (int depth = 0; depth < maxCommands; ++depth) {
        const std::optional<QByteArray> program = programOf(command, unsetPath);
        if (!program || !isEnv(*program))
            return program;
        const std::optional<Command> next = commandOfEnv(command);
        if (!next)
            return std::nullopt;
        command = *next;
        unsetPath = "/bin:/usr/bin";
    }
    return std::nullopt;
}

// ---- The session ------------------------------------------------------------------------------

// What a session built on GLib (gnome-session, and the others that read entries with GLib's
// GDesktopAppInfo) makes of an entry: whether it takes it up at all (the key file loads,
// [Desktop Entry] is its first group, Type=Application, TryExec names a program found, Exec's
// program is found), whether it starts it (not hidden, not switched off in GNOME's way, shown
// in the current desktop), and what that runs.
struct SessionReading {
    bool loads = false;
    bool starts = false;
    std::optional<QByteArray> program; // none: nothing runs, or that cannot be told
};

SessionReading readEntry(const QByteArray& text, const QString& entryPath)
{
    SessionReading reading;
    const std::optional<KeyFile> file = readKeyFile(text);
    if (!file || file->startGroup != desktopGroup)
        return reading;
    const auto string = [&](QByteArrayView key) -> std::optional<QByteArray> {
        const std::optional<QByteArray> value = file->value(desktopGroup, key);
        const std::optional<QList<QByteArray>> text = value ? unescaped(*value, false) : std::nullopt;
        return text ? std::optional(text->front()) : std::nullopt;
    };
    const auto list = [&](QByteArrayView key) -> std::optional<QList<QByteArray>> {
        const std::optional<QByteArray> value = file->value(desktopGroup, key);
        return value ? unescaped(*value, true) : std::nullopt;
    };
    const auto boolean = [&](QByteArrayView key) {
        const std::optional<QByteArray> value = file->value(desktopGroup, key);
        return value ? booleanValue(*value) : std::nullopt;
    };

    // The session's own surroundings: its PATH and folder.
    const std::optional<QByteArray> path =
        qEnvironmentVariableIsSet("PATH") ? std::optional(qgetenv("PATH")) : std::nullopt;
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    const auto found = [&](const QByteArray& program) {
        return programOf(Command{{program}, path, here}, "/bin:/usr/bin:.").has_value();
    };
    if (string("Type") != "Application")
        return reading;
    if (const std::optional<QByteArray> tryExec = string("TryExec"); tryExec && !tryExec->isEmpty() && !found(*tryExec))
        return reading;
    const std::optional<QByteArray> exec = string("Exec");
    if (exec && !exec->isEmpty()) {
        const std::optional<QList<QByteArray>> words = shellWords(*exec);
        if (!words || !found(words->front()))
            return reading;
    }
    reading.loads = true;

    const bool hidden = boolean("Hidden").value_or(false);
    const bool switchedOff =
        file->value(desktopGroup, "X-GNOME-Autostart-enabled") && !boolean("X-GNOME-Autostart-enabled").value_or(false);
    reading.starts = !hidden && !switchedOff && [&] {
        // The current desktops in order (empty names left out): the first one an OnlyShowIn or
        // NotShowIn names decides; with none named, an OnlyShowIn keeps it away.
        const std::optional<QList<QByteArray>> only = list("OnlyShowIn");
        const std::optional<QList<QByteArray>> notIn = list("NotShowIn");
        for (const QByteArray& desktop : qgetenv("XDG_CURRENT_DESKTOP").split(':')) {
            if (desktop.isEmpty())
                continue;
            if (only && only->contains(desktop))
                return true;
            if (notIn && notIn->contains(desktop))
                return false;
        }
        return !only;
    }();

    // It runs in the folder of Path, which must be there.
    const std::optional<QByteArray> folder = string("Path");
    if (!exec || (folder && !folder->isEmpty() && !isFolder(*folder)))
        return reading;
    const std::optional<QList<QByteArray>> words =
        shellWords(expandedExec(*exec, string("Name"), string("Icon"), QFile::encodeName(entryPath)));
    if (words)
        reading.program = programRun(Command{*words, path, folder && !folder->isEmpty() ? *folder : here});
    return reading;
}

// `text` with every line of the [Desktop Entry] group that hides the entry or switches it off
// saying the opposite; the rest of the file as it was.
QByteArray switchedOn(const QByteArray& text)
{
    const std::optional<KeyFile> file = readKeyFile(text);
    if (!file)
        return text;
    QList<QByteArray> lines = file->lines;
    for (const KeyLine& key : file->keys) {
        if (key.group != desktopGroup)
            continue;
        const bool crlf = key.line + 1 < lines.size() && lines[key.line].endsWith('\r');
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

// The file a path finally names, its links followed, a missing file at the end of them too: the
// real path of the folder it stands in, and its name. Empty when that cannot be told.
QByteArray linkTarget(QByteArray path)
{
    for (int hop = 0; hop <= maxLinks; ++hop) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            const QByteArray real = realPath(folder);
            return real.isEmpty() ? QByteArray() : (real == "/" ? real : real + '/') + path.mid(slash + 1);
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
        if (length <= 0 || length == target.size())
            return {};
        target.truncate(length);
        path = target.startsWith('/') ? target : folder + '/' + target;
    }
    return {};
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
    return m_executable.startsWith(u'/') && !holdsControl(m_executable) && !m_executable.contains(u'%')
           && !path().isEmpty();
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

bool XdgLoginItemService::startsThisProgram(const QByteArray& entry) const
{
    const SessionReading reading = readEntry(entry, path());
    const QByteArray self = realPath(QFile::encodeName(m_executable));
    return reading.loads && reading.starts && reading.program && !self.isEmpty() && realPath(*reading.program) == self;
}

QString XdgLoginItemService::writtenFile() const
{
    struct stat info {};
    const QByteArray entryPath = QFile::encodeName(path());
    if (::lstat(entryPath.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path();
    const QByteArray target = linkTarget(entryPath);
    const QByteArray config = realPath(QFile::encodeName(m_configHome));
    return !target.isEmpty() && !config.isEmpty() && target.startsWith(config + '/') ? QFile::decodeName(target)
                                                                                       : QString();
}

LoginItemStatus XdgLoginItemService::status() const
{
    if (!usable())
        return LoginItemStatus::unavailable;
    const CappedRead read = readCapped(path(), maxEntryBytes);
    return read.ok() && startsThisProgram(read.bytes) ? LoginItemStatus::enabled : LoginItemStatus::disabled;
}

bool XdgLoginItemService::register_()
{
    if (!usable() || makeFolders(folder()) != 0)
        return false;
    const QString file = writtenFile();
    if (file.isEmpty())
        return false;
    // An entry that starts this program once switched on (one the user edited, say) is kept: only
    // what keeps it from starting changes.
    const CappedRead read = readCapped(path(), maxEntryBytes);
    if (read.ok()) {
        const QByteArray switched = switchedOn(read.bytes);
        if (startsThisProgram(switched))
            return writeAtomically(file, switched) == 0;
    }
    return writeAtomically(file, entry(AppEnvironment::from(m_info).name(), m_executable)) == 0;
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
