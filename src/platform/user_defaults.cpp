/*
 * Keeps one domain's settings in memory and mirrors them to a JSON file. The constructor loads the
 * file through readDomain(), the readers then work on the loaded object alone, and set() and
 * remove() change it and hand over to write(). Whether the file was missing or unreadable is
 * remembered from the load, because write() must move an unreadable one aside first. standard()
 * returns a shared store unless an override is in place.
 */
#include "platform/user_defaults.h"

#include "build_settings.h"
#include "platform/file_io.h"
#include "platform/xdg_paths.h"

#include <QJsonDocument>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// Far above anything a settings file holds; a larger file is not ours.
constexpr qint64 maximumFileSize = 8 * 1024 * 1024;

std::atomic<UserDefaults*> g_standardOverride{nullptr};

// Keeps a domain from naming a file outside its folder: "a/b", "..", an empty name and one with a
// NUL character are refused.
bool isPlainName(QStringView name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(QChar(0));
}

// A domain's file as read: its settings, or why there are none.
struct DomainRead {
    enum class Status { read, missing, unreadable };
    Status status = Status::missing;
    QJsonObject values;
};

DomainRead readDomain(const QString& folder, QStringView name)
{
    if (!isPlainName(name))
        return {};
    const CappedRead read = readCapped(folder + u'/' + name.toString() + u".json"_s, maximumFileSize);
    // ENOTDIR means that part of the path is not a folder, so no such file can exist. Both errors
    // count as missing, which leaves write() nothing to move aside.
    if (read.status == CappedRead::Status::systemError && (read.error == ENOENT || read.error == ENOTDIR))
        return {};
    if (!read.ok())
        return {DomainRead::Status::unreadable, {}};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {DomainRead::Status::unreadable, {}};
    return {DomainRead::Status::read, document.object()};
}

qint64 truncated(double value)
{
    // Out-of-range values saturate instead of overflowing the conversion.
    if (std::isnan(value))
        return 0;
    // The limits of qint64 lie near ±9.223e18, so these bounds sit just inside them and the final
    // cast stays in range. For example, 1e19 gives the maximum, while −2.7 reaches the cast and
    // becomes −2.
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

} // namespace

UserDefaults::UserDefaults(QString folder, QString domain)
    : m_folder(std::move(folder)), m_domain(std::move(domain))
{
    // A domain that is not a plain name reads as missing: the store starts empty and works in
    // memory, but its writes return EINVAL.
    DomainRead read = readDomain(m_folder, m_domain);
    m_values = std::move(read.values);
    m_unreadable = read.status == DomainRead::Status::unreadable;
}

std::unique_ptr<UserDefaults> UserDefaults::forBundle(const QString& folder, const BundleInfo& info)
{
    return std::make_unique<UserDefaults>(
        folder, info.string(u"CFBundleIdentifier").value_or(executableName.toString()));
}

UserDefaults& UserDefaults::standard()
{
    // Looked up on every call, so a reference taken before an override began still points at the
    // earlier store.
    if (UserDefaults* replaced = g_standardOverride.load(std::memory_order_acquire))
        return *replaced;
    static const std::unique_ptr<UserDefaults> defaults = forBundle(xdgConfigHome(), BundleInfo::main());
    return *defaults;
}

UserDefaults::StandardOverride::StandardOverride(const QString& folder, const BundleInfo& info)
    : m_defaults(forBundle(folder, info))
{
    m_previous = g_standardOverride.exchange(m_defaults.get(), std::memory_order_acq_rel);
}

UserDefaults::StandardOverride::~StandardOverride()
{
    // Members are destroyed after this body, so the pointer is put back before m_defaults goes.
    // Nested overrides must end in reverse order of their creation, or a pointer to a destroyed
    // store would be restored.
    g_standardOverride.store(m_previous, std::memory_order_release);
}

QString UserDefaults::filePath() const
{
    return m_folder + u'/' + m_domain + u".json"_s;
}

std::optional<QJsonValue> UserDefaults::object(QStringView key) const
{
    // A stored JSON null is returned as a value; an absent key gives none.
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return found.value();
}

std::optional<bool> UserDefaults::boolean(QStringView key) const
{
    // An absent key yields an undefined value, which fails the type check just as a value of
    // another type does.
    const QJsonValue value = m_values.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<double> UserDefaults::number(QStringView key) const
{
    const QJsonValue value = m_values.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<QString> UserDefaults::string(QStringView key) const
{
    const QJsonValue value = m_values.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

qint64 UserDefaults::integer(QStringView key) const
{
    const QJsonValue value = m_values.value(key);
    switch (value.type()) {
    case QJsonValue::Double:
        return truncated(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Parsed as an integer first, because a double would lose digits above 2^53, as in
        // "9007199254740993". "2.9" fails here, parses as a double and gives 2.
        if (const qint64 whole = text.toLongLong(&ok); ok)
            return whole;
        if (const double number = text.toDouble(&ok); ok && std::isfinite(number))
            return truncated(number);
        return 0;
    }
    default:
        return 0;
    }
}

int UserDefaults::set(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        return remove(key);
    m_values.insert(key, value);
    return write();
}

int UserDefaults::remove(const QString& key)
{
    m_values.remove(key);
    return write();
}

std::optional<QJsonObject> UserDefaults::persistentDomain(QStringView name) const
{
    // Read from disk, so for this store's own domain a change whose write failed does not show up
    // here.
    DomainRead read = readDomain(m_folder, name);
    if (read.status != DomainRead::Status::read)
        return std::nullopt;
    return std::move(read.values);
}

int UserDefaults::write()
{
    if (!isPlainName(m_domain))
        return EINVAL;
    if (const int error = makeFolders(m_folder))
        return error;
    if (m_unreadable) {
        // The settings it held may still be saved by hand: it goes aside, never under.
        const int moved = moveFile(filePath(), filePath() + u".unreadable"_s);
        // ENOENT means the file has gone since it was read, so there is nothing left to preserve.
        // After another error the flag stays set, and the next write tries the move again.
        if (moved != 0 && moved != ENOENT)
            return moved;
        m_unreadable = false;
    }
    // The whole object is written, so changes left in memory by an earlier failed write are saved
    // too.
    return writeAtomically(filePath(), QJsonDocument(m_values).toJson(QJsonDocument::Indented));
}

} // namespace trelbo
