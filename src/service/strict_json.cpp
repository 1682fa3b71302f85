#include "service/strict_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace trelbo {

DecodeError::DecodeError(QString reason) : m_reason(std::move(reason))
{
    m_what = message().toUtf8();
}

QString DecodeError::message() const
{
    return m_path.isEmpty() ? m_reason : m_path + u": "_s + m_reason;
}

void DecodeError::prependKey(QLatin1StringView key)
{
    prepend(QString(key));
}

void DecodeError::prependIndex(qsizetype index)
{
    prepend(u'[' + QString::number(index) + u']');
}

void DecodeError::prepend(const QString& step)
{
    // "records" before "currency" reads "records.currency"; before "[2].cursor" it needs no dot.
    const bool dot = !m_path.isEmpty() && !m_path.startsWith(u'[');
    m_path = step + (dot ? u"."_s : QString()) + m_path;
    m_what = message().toUtf8();
}

QJsonValue parseJson(QByteArrayView bytes)
{
    // QJsonDocument takes only an object or an array at the top, so the text goes inside an array
    // of its own; exactly one element must come out, or "1,2" would pass.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(u"not JSON: "_s + error.errorString());
    const QJsonArray values = document.array();
    if (values.isEmpty())
        throw DecodeError(u"empty text"_s);
    if (values.size() != 1)
        throw DecodeError(u"more than one value"_s);
    return values.first();
}

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace json {

namespace {
[[noreturn]] void wrongType(QLatin1StringView expected)
{
    throw DecodeError(u"expected "_s + expected);
}
} // namespace

qint64 toInteger(const QJsonValue& value)
{
    // toInteger() quietly returns its default for a fraction or a value outside qint64, so two
    // different defaults agree exactly when the number is an exact qint64.
    if (!value.isDouble() || value.toInteger(0) != value.toInteger(1))
        wrongType("an integer"_L1);
    return value.toInteger();
}

double toNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        wrongType("a number"_L1);
    return value.toDouble();
}

bool toBool(const QJsonValue& value)
{
    if (!value.isBool())
        wrongType("true or false"_L1);
    return value.toBool();
}

QString toText(const QJsonValue& value)
{
    if (!value.isString())
        wrongType("a string"_L1);
    return value.toString();
}

QJsonObject toObject(const QJsonValue& value)
{
    if (!value.isObject())
        wrongType("an object"_L1);
    return value.toObject();
}

QJsonArray toArray(const QJsonValue& value)
{
    if (!value.isArray())
        wrongType("an array"_L1);
    return value.toArray();
}

} // namespace json
} // namespace trelbo
