/*
 * Turns JSON bytes into values whose type must match exactly, and writes compact JSON straight
 * into a byte buffer. Reading goes through parseJson() and then one conversion per value; a
 * mismatch throws DecodeError, which gains a path step at each level that catches and rethrows it.
 * Writing goes through json::Writer, whose calls must follow document order, with a key before its
 * value. m_used marks the written part of its larger buffer, while m_first and m_afterKey decide
 * where commas go.
 */
#include "service/strict_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <iterator>

using namespace Qt::StringLiterals;

namespace trelbo {

DecodeError::DecodeError(QString reason) : m_reason(std::move(reason))
{
    // what() is noexcept and hands out a plain pointer, so the UTF-8 text is made ahead and kept
    // in m_what.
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

// For "latest[2].cursor" the steps arrive as "cursor", "[2]" and "latest", so m_path grows from
// "cursor" to "[2].cursor" to the whole path.
void DecodeError::prepend(const QString& step)
{
    // "records" before "currency" reads "records.currency"; before "[2].cursor" it needs no dot.
    const bool dot = !m_path.isEmpty() && !m_path.startsWith(u'[');
    m_path = step + (dot ? u"."_s : QString()) + m_path;
    // Without this, what() would keep giving the message with the shorter path.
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
    // A bracket in the input cannot close the wrapper early: "1]" becomes "[1]]", which is an
    // error for the text after the array.
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(u"not JSON: "_s + error.errorString());
    const QJsonArray values = document.array();
    // Blank text lands here as well, since "[  ]" is a valid empty array.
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
// The error starts with no path; required(), optional() and the list branch of decode() add it as
// the exception passes through them.
[[noreturn]] void wrongType(QLatin1StringView expected)
{
    throw DecodeError(u"expected "_s + expected);
}
} // namespace

// 7 comes back as 7 and 7 and passes; 1.5 comes back as 0 and 1 and is refused; a real 0 comes
// back as 0 twice.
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

Writer::Writer(qsizetype expectedSize)
{
    m_bytes.resize(std::max<qsizetype>(expectedSize, 64));
}

// Does not advance m_used: the caller adds what it wrote. The pointer holds only until the next
// call, which may move the buffer.
char* Writer::room(qsizetype bytes)
{
    // Doubling keeps regrowth rare; the second operand covers a request that doubling cannot meet.
    // With 64 bytes, 60 of them used and 200 asked for, the new size is max(128, 260) = 260.
    if (m_used + bytes > m_bytes.size())
        m_bytes.resize(std::max(2 * m_bytes.size(), m_used + bytes));
    return m_bytes.data() + m_used;
}

void Writer::put(char c)
{
    *room(1) = c;
    ++m_used;
}

QByteArray Writer::take()
{
    // The buffer is usually longer than the text, so the unwritten tail is cut off first.
    m_bytes.resize(m_used);
    m_used = 0;
    return std::move(m_bytes);
}

void Writer::separate()
{
    // In {"a":1,"b":2} the key "a" is first and gets no comma, each value follows its key and only
    // clears m_afterKey, and the key "b" gets the comma.
    if (m_afterKey)
        m_afterKey = false;
    else if (!m_first)
        put(',');
    m_first = false;
}

void Writer::beginObject()
{
    separate();
    put('{');
    // Set after separate(), which clears the flag on behalf of the enclosing level.
    m_first = true;
}

void Writer::endObject()
{
    put('}');
    // The closed object is itself an element of its parent, so whatever follows needs a comma,
    // even after an empty one: [{},{}].
    m_first = false;
}

void Writer::beginArray()
{
    separate();
    put('[');
    m_first = true;
}

void Writer::endArray()
{
    put(']');
    m_first = false;
}

void Writer::key(QLatin1StringView key)
{
    separate();
    // The three extra bytes are the two quotes and the colon.
    char* out = room(key.size() + 3);
    *out++ = '"';
    out = std::copy(key.begin(), key.end(), out);
    *out++ = '"';
    *out++ = ':';
    m_used += key.size() + 3;
    m_afterKey = true;
}

void Writer::integer(qint64 value)
{
    separate();
    char* out = room(20); // "-9223372036854775808"
    // to_chars() adds no terminator and returns the end of the digits; its distance from the start
    // of the buffer is the new m_used. Twenty bytes hold every qint64, so the error code needs no
    // check.
    m_used = std::to_chars(out, out + 20, value).ptr - m_bytes.constData();
}

void Writer::boolean(bool value)
{
    separate();
    const QByteArrayView text = value ? QByteArrayView("true") : QByteArrayView("false");
    std::copy(text.begin(), text.end(), room(text.size()));
    m_used += text.size();
}

// The text counts as one value for the commas and is not parsed, so it must be exactly one
// complete JSON value.
void Writer::raw(QByteArrayView json)
{
    separate();
    std::copy(json.begin(), json.end(), room(json.size()));
    m_used += json.size();
}

void Writer::text(QStringView value)
{
    separate();
    constexpr char hex[] = "0123456789abcdef";
    // At most six bytes for one UTF-16 unit ("\u00XX" or "\uXXXX" for a lone surrogate).
    char* const start = room(2 + 6 * value.size());
    char* out = start;
    const auto escape = [&out, &hex](char16_t unit) {
        *out++ = '\\';
        *out++ = 'u';
        *out++ = hex[(unit >> 12) & 0xf];
        *out++ = hex[(unit >> 8) & 0xf];
        *out++ = hex[(unit >> 4) & 0xf];
        *out++ = hex[unit & 0xf];
    };
    *out++ = '"';
    const char16_t* next = value.utf16();
    const char16_t* const end = next + value.size();
    while (next != end) {
        const char16_t unit = *next++;
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                *out++ = char(unit);
                continue;
            }
            switch (unit) {
            case u'"': *out++ = '\\'; *out++ = '"'; break;
            case u'\\': *out++ = '\\'; *out++ = '\\'; break;
            case u'\b': *out++ = '\\'; *out++ = 'b'; break;
            case u'\f': *out++ = '\\'; *out++ = 'f'; break;
            case u'\n': *out++ = '\\'; *out++ = 'n'; break;
            case u'\r': *out++ = '\\'; *out++ = 'r'; break;
            case u'\t': *out++ = '\\'; *out++ = 't'; break;
            default: escape(unit);
            }
        } else if (unit < 0x800) {
            *out++ = char(0xc0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && next != end && QChar::isLowSurrogate(*next)) {
            // Takes the low half too, so a pair is one character of four bytes: D83D DE00 is
            // U+1F600, written f0 9f 98 80.
            const char32_t point = QChar::surrogateToUcs4(unit, *next++);
            *out++ = char(0xf0 | (point >> 18));
            *out++ = char(0x80 | ((point >> 12) & 0x3f));
            *out++ = char(0x80 | ((point >> 6) & 0x3f));
            *out++ = char(0x80 | (point & 0x3f));
        } else if (QChar::isSurrogate(unit)) {
            escape(unit); // no character of its own: not valid UTF-8
        } else {
            *out++ = char(0xe0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3f));
            *out++ = char(0x80 | (unit & 0x3f));
        }
    }
    *out++ = '"';
    // The one room() call above covered the worst case, so the buffer has not moved and start is
    // still valid.
    m_used += out - start;
}

} // namespace json
} // namespace trelbo
