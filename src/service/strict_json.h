#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The one strict reader and writer of the service's JSON. A value of the wrong type is an error,
// never a default: a missing key, a null in a required field, a fraction or out-of-range number in
// an integer field, 0 or 1 for a boolean. Keys match exactly; unknown keys are ignored.
namespace trelbo {

// A JSON text or value that does not have the expected shape. It is not a service failure: each
// caller decides what it becomes. The message names the key path ("latest[2].cursor") and is for
// logs only, never for users.
class DecodeError : public std::exception {
public:
    explicit DecodeError(QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // "path: reason", or the reason alone at the top level.
    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

    // Called on the way out of a nested value, so the path grows from the leaf to the root.
    void prependKey(QLatin1StringView key);
    void prependIndex(qsizetype index);

private:
    void prepend(const QString& step);

    QString m_path;
    QString m_reason;
    QByteArray m_what;
};

// Parses one JSON value of any type, a top-level null, number or text included. Empty or blank
// text, more than one value, trailing text and malformed JSON throw DecodeError.
QJsonValue parseJson(QByteArrayView bytes);

// The compact UTF-8 text of an object.
QByteArray jsonText(const QJsonObject& object);

namespace json {

// Strict conversions of one value; each throws DecodeError on any other JSON type.
qint64 toInteger(const QJsonValue& value);   // an exact qint64: no text, fraction or overflow
double toNumber(const QJsonValue& value);    // any JSON number
bool toBool(const QJsonValue& value);        // true or false only
QString toText(const QJsonValue& value);     // a JSON string only
QJsonObject toObject(const QJsonValue& value);
QJsonArray toArray(const QJsonValue& value);

template <typename T> struct IsList : std::false_type {};
template <typename T> struct IsList<QList<T>> : std::true_type {};

// One value as T: qint64, double, bool, QString, QJsonObject, a QList of any of these, or a record
// with `static T fromJson(const QJsonObject&)`. List elements are decoded just as strictly.
template <typename T>
T decode(const QJsonValue& value)
{
    if constexpr (std::is_same_v<T, qint64>) {
        return toInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return toNumber(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return toBool(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        return toText(value);
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        return toObject(value);
    } else if constexpr (IsList<T>::value) {
        const QJsonArray array = toArray(value);
        T list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                list.append(decode<typename T::value_type>(array.at(i)));
            } catch (DecodeError& error) {
                error.prependIndex(i);
                throw;
            }
        }
        return list;
    } else {
        return T::fromJson(toObject(value));
    }
}

// A key that must be present and not null.
template <typename T>
T required(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    try {
        if (value.isUndefined())
            throw DecodeError(QStringLiteral("missing"));
        if (value.isNull())
            throw DecodeError(QStringLiteral("null where a value is required"));
        return decode<T>(value);
    } catch (DecodeError& error) {
        error.prependKey(key);
        throw;
    }
}

// A key that may be missing or null (both give "absent"); any other value must have the type.
template <typename T>
std::optional<T> optional(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    try {
        return decode<T>(value);
    } catch (DecodeError& error) {
        error.prependKey(key);
        throw;
    }
}

// The JSON form of a value: records through their toJson(), lists as arrays, integers as exact
// qint64 numbers.
template <typename T>
QJsonValue encode(const T& value)
{
    if constexpr (IsList<T>::value) {
        QJsonArray array;
        for (const auto& element : value)
            array.append(encode(element));
        return array;
    } else if constexpr (requires { value.toJson(); }) {
        return value.toJson();
    } else {
        return QJsonValue(value);
    }
}

// Compact JSON text written straight into bytes, the same bytes as jsonText() gives for the same
// object, without building one: the caller writes each object's keys in ascending order (as a
// QJsonObject keeps them), integers are exact, texts are escaped as jsonText() escapes them.
//
//   json::Writer out;
//   out.beginObject();
//   out.key("cursor"_L1);
//   out.integer(7);
//   out.endObject();
//   const QByteArray text = out.take(); // {"cursor":7}
class Writer {
public:
    explicit Writer(qsizetype expectedSize = 0);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QLatin1StringView key); // plain ASCII, nothing to escape
    void integer(qint64 value);
    void boolean(bool value);
    void text(QStringView value);
    // A value already written as compact JSON text, as it stands.
    void raw(QByteArrayView json);

    // The bytes written so far.
    qsizetype size() const { return m_used; }

    // The text written; the writer starts again empty.
    QByteArray take();

private:
    // The comma before a value that is not the first of its array or object.
    void separate();
    // Where the next `bytes` bytes go; the buffer grows when they would not fit.
    char* room(qsizetype bytes);
    void put(char c);

    QByteArray m_bytes;     // the buffer; its first m_used bytes are written
    qsizetype m_used = 0;
    bool m_first = true;    // nothing written yet in the open array or object
    bool m_afterKey = false; // a key waits for its value
};

// Writes an optional field only when present: an absent field is left out, never written as null.
template <typename T>
void insertOptional(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, encode(*value));
}

} // namespace json
} // namespace trelbo
