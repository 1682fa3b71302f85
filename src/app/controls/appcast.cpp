/*
 * Reads an RSS update feed into a list of releases and picks the newest. parseAppcast walks the
 * XML by depth, readItem gathers the raw strings of one item, and checked drops the item or turns
 * it into an AppcastItem, clearing verifiable where a download rule fails. newestAbove ranks that
 * list with compareVersions, which relies on strings isVersion has accepted: checked ensures this
 * for the items, the caller for the running version.
 */
#include "app/controls/appcast.h"

#include <QXmlStreamReader>

namespace trelbo {

namespace {

const QString appcastNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
constexpr qsizetype signatureLength = 64;
// 18 digits reach at most 999999999999999999, below the qint64 maximum of about 9.2e18, so
// toLongLong cannot overflow on such a length.
constexpr qsizetype maxLengthDigits = 18;

// ASCII digits only; QChar::isDigit would also accept those of other scripts. Empty text is
// refused, which makes "1..2" and "1." invalid versions.
bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Keeps the last digit, so "000" becomes "0" and not an empty view.
QStringView withoutLeadingZeros(QStringView digits)
{
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    return digits;
}

// Compares digit strings without converting them, so no number is too large. Once zeros are
// stripped the longer one is greater (10 over 9), and equal lengths compare digit by digit.
int compareNumbers(QStringView a, QStringView b)
{
    a = withoutLeadingZeros(a);
    b = withoutLeadingZeros(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool isHttpsUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && text.section(u':', 0, 0) == u"https" && !url.host().isEmpty();
}

// Encoding the bytes again must give the same text, which refuses missing padding and stray
// trailing bits. A 64-byte signature is accepted only as 88 characters ending in "==".
std::optional<QByteArray> strictSignature(QStringView text)
{
    const QByteArray encoded = text.toUtf8();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != signatureLength || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return decoded.decoded;
}

// What one <item> says, before its rules are checked.
struct RawItem {
    std::optional<QString> version;
    std::optional<QString> shortVersion;
    bool hasEnclosure = false;
    QXmlStreamAttributes enclosure;
};

bool isAppcast(const QXmlStreamReader& reader, QStringView name)
{
    return reader.namespaceUri() == appcastNamespace && reader.name() == name;
}

bool isPlain(const QXmlStreamReader& reader, QStringView name)
{
    return reader.namespaceUri().isEmpty() && reader.name() == name;
}

// Reads the item the reader stands at, to its end tag.
RawItem readItem(QXmlStreamReader& reader)
{
    RawItem item;
    while (reader.readNextStartElement()) {
        // The first occurrence wins: a repeated version element falls through to the last branch
        // and is skipped.
        if (isAppcast(reader, u"version") && !item.version) {
            item.version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isAppcast(reader, u"shortVersionString") && !item.shortVersion) {
            item.shortVersion = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isPlain(reader, u"enclosure") && !item.hasEnclosure) {
            item.hasEnclosure = true;
            // Attributes belong to the current start tag, so they are taken before
            // skipCurrentElement moves on.
            item.enclosure = reader.attributes();
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

std::optional<AppcastItem> checked(const RawItem& raw)
{
    if (!raw.hasEnclosure)
        return std::nullopt;
    const QXmlStreamAttributes& enclosure = raw.enclosure;
    if (enclosure.value(appcastNamespace, QStringLiteral("os")) != u"linux")
        return std::nullopt;
    AppcastItem item;
    // A version element wins even when empty, and isVersion then drops the item; the enclosure's
    // attribute counts only without an element. The display version differs: an empty element
    // falls back to the attribute, then to the version.
    if (raw.version)
        item.version = *raw.version;
    else if (enclosure.hasAttribute(appcastNamespace, QStringLiteral("version")))
        item.version = enclosure.value(appcastNamespace, QStringLiteral("version")).toString();
    if (!isVersion(item.version))
        return std::nullopt;
    if (raw.shortVersion && !raw.shortVersion->isEmpty())
        item.displayVersion = *raw.shortVersion;
    else if (!enclosure.value(appcastNamespace, QStringLiteral("shortVersionString")).isEmpty())
        item.displayVersion = enclosure.value(appcastNamespace, QStringLiteral("shortVersionString")).toString();
    else
        item.displayVersion = item.version;

    const QString url = enclosure.value(QStringLiteral("url")).toString();
    if (isHttpsUrl(url))
        item.url = QUrl(url, QUrl::StrictMode);
    else
        item.verifiable = false;
    if (enclosure.hasAttribute(QStringLiteral("length"))) {
        const QStringView length = enclosure.value(QStringLiteral("length"));
        if (isDigits(length) && withoutLeadingZeros(length).size() <= maxLengthDigits)
            item.length = length.toLongLong();
        else
            item.verifiable = false;
    }
    if (const std::optional<QByteArray> signature =
            strictSignature(enclosure.value(appcastNamespace, QStringLiteral("edSignature"))))
        item.signature = *signature;
    else
        item.verifiable = false;
    return item;
}

} // namespace

bool isVersion(QStringView version)
{
    if (version.isEmpty())
        return false;
    for (const QStringView part : version.tokenize(u'.')) {
        if (!isDigits(part))
            return false;
    }
    return true;
}

int compareVersions(QStringView a, QStringView b)
{
    const QList<QStringView> left = a.split(u'.');
    const QList<QStringView> right = b.split(u'.');
    // "1.2" against "1.2.0" runs three rounds, the last comparing a supplied 0 with 0, and ends
    // equal; "1.10" beats "1.9" in the second.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QStringView x = i < left.size() ? left[i] : QStringLiteral("0");
        const QStringView y = i < right.size() ? right[i] : QStringLiteral("0");
        if (const int order = compareNumbers(x, y); order != 0)
            return order;
    }
    return 0;
}

std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    // rss, channel: the elements above the items.
    int depth = 0;
    bool inChannel = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        if (token == QXmlStreamReader::StartElement) {
            // depth counts open elements. Skipping or reading an element below also consumes its
            // end tag, so the EndElement branch never sees it and depth is lowered by hand.
            ++depth;
            if (depth == 1 && !isPlain(reader, u"rss")) {
                reader.skipCurrentElement();
                --depth;
            } else if (depth == 2) {
                inChannel = isPlain(reader, u"channel");
                if (!inChannel) {
                    reader.skipCurrentElement();
                    --depth;
                }
            } else if (depth == 3) {
                if (inChannel && isPlain(reader, u"item")) {
                    // A syntax error inside the item only ends readItem early; hasError after the
                    // loop then discards the whole list.
                    if (const std::optional<AppcastItem> item = checked(readItem(reader)))
                        items.append(*item);
                } else {
                    reader.skipCurrentElement();
                }
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return items;
}

std::optional<AppcastItem> newestAbove(const QList<AppcastItem>& items, QStringView running)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        if (compareVersions(item.version, running) > 0 && (!best || compareVersions(item.version, best->version) > 0))
            best = item;
    }
    return best;
}

} // namespace trelbo
