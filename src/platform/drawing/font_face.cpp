#include "platform/drawing/font_face.h"

#include "platform/drawing/serial_painting.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace trelbo {

namespace {

constexpr QChar ellipsis(0x2026);

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A cache of at most about 2 × `limit` entries: when the newer half is full it becomes the older
// half. Steady frames find what they need; a text counting up never makes it grow without bound.
template <typename T>
struct RecentTexts {
    static constexpr qsizetype limit = 64;
    QHash<QString, T> newer;
    QHash<QString, T> older;

    T* find(QStringView text)
    {
        const QString key = QString::fromRawData(text.data(), text.size());
        if (auto it = newer.find(key); it != newer.end())
            return &*it;
        const auto it = older.find(key);
        if (it == older.end())
            return nullptr;
        T value = std::move(*it);
        older.erase(it);
        return insert(text.toString(), std::move(value));
    }

    T* insert(const QString& text, T value)
    {
        if (newer.size() >= limit) {
            older = std::move(newer);
            newer = QHash<QString, T>();
        }
        return &*newer.insert(text, std::move(value));
    }
};

// One shaped line of text, drawn as drawText draws it, with a font of its own (shared with no other
// QFont), so that the engines it was shaped with stay the ones this thread resolved.
using ShapedLine = std::shared_ptr<QTextLayout>;

} // namespace

// The font actually handed to Qt and what it measures, in its own (possibly doubled) pixels.
struct FontSpec::Resolved {
    QFont font;
    QFontMetricsF metrics;
    double scale;      // drawing pixels per device-independent pixel: 1 or 2
    double digitCell;  // widest digit advance, in drawing pixels
    std::array<double, 10> digitAdvance{};

    // Measures, shared by every thread.
    QMutex measured;
    RecentTexts<double> advances;

    // Shaped lines, for the painting thread only (the thread that draws every frame): fonts
    // resolve their engines per thread, and a line shaped on one thread is drawn on that thread.
    quint64 shapedRun = 0;
    RecentTexts<ShapedLine> shaped;

    explicit Resolved(QFont f, double scale)
        : font(std::move(f)), metrics(font), scale(scale), digitCell(0)
    {
        for (char16_t d = u'0'; d <= u'9'; ++d) {
            digitCell = std::max(digitCell, metrics.horizontalAdvance(QChar(d)));
            digitAdvance[d - u'0'] = metrics.horizontalAdvance(QString(QChar(d)));
        }
    }

    // The advance of a run of text, in drawing pixels, measured once per text.
    double runAdvance(QStringView text)
    {
        if (text.size() == 1 && isAsciiDigit(text[0]))
            return digitAdvance[text[0].unicode() - u'0'];
        QMutexLocker lock(&measured);
        if (const double* known = advances.find(text))
            return *known;
        const QString copy = text.toString();
        return *advances.insert(copy, metrics.horizontalAdvance(copy));
    }

    // Advance in drawing pixels, digits in their cells when tabular.
    double advance(QStringView text, bool tabular)
    {
        if (!tabular)
            return runAdvance(text);
        double width = 0;
        qsizetype runStart = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isAsciiDigit(text[i]))
                continue;
            if (i > runStart)
                width += runAdvance(text.mid(runStart, i - runStart));
            if (i < text.size())
                width += digitCell;
            runStart = i + 1;
        }
        return width;
    }

    // Draws a run with the left end of its baseline at `at`, as drawText draws it: shaped once
    // on the painting thread, where a baseline on the 1/64-pixel grid draws exactly as drawText
    // (which rounds what a shaped line's baseline does not); anywhere else with drawText.
    void drawRun(QPainter& painter, QPointF at, QStringView text)
    {
        const quint64 run = SerialPainting::paintingThreadRun();
        const double y64 = at.y() * 64;
        if (run == 0 || y64 != std::floor(y64) || !shapeable(text)) {
            painter.drawText(at, text.toString());
            return;
        }
        if (run != shapedRun) {
            shaped = {};
            shapedRun = run;
        }
        ShapedLine* line = shaped.find(text);
        if (line == nullptr)
            line = shaped.insert(text.toString(), shape(text.toString()));
        const QTextLine first = (*line)->lineAt(0);
        (*line)->draw(&painter, QPointF(at.x(), at.y() - first.ascent()));
    }

    ShapedLine shape(const QString& text) const
    {
        // Made anew rather than copied: a copy would share the engines the other threads resolve.
        QFont own(font.family());
        own.setPixelSize(font.pixelSize());
        own.setWeight(font.weight());
        own.setStyleStrategy(font.styleStrategy());
        if (font.letterSpacingType() == QFont::AbsoluteSpacing && font.letterSpacing() != 0)
            own.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing());
        auto layout = std::make_shared<QTextLayout>(text, own);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);  // as a painter's default layout direction
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        layout->createLine();
        layout->endLayout();
        return layout;
    }

    // A single line that shapes as drawText shapes it: no line or paragraph breaks.
    static bool shapeable(QStringView text)
    {
        return std::none_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        });
    }
};

FontSpec::FontSpec(QString family, int weight, double size, bool tabular, double tracking)
    : m_family(std::move(family)), m_weight(weight), m_size(size), m_tabular(tabular),
      m_tracking(tracking)
{
}

bool FontSpec::operator==(const FontSpec& other) const
{
    return m_family == other.m_family && m_weight == other.m_weight && m_size == other.m_size
        && m_tabular == other.m_tabular && m_tracking == other.m_tracking;
}

FontSpec::Resolved& FontSpec::resolved() const
{
    if (!m_resolved) {
        // Whole sizes draw as they are; anything else at twice the nearest half size.
        const double halves = std::isfinite(m_size) ? std::max(1.0, std::round(m_size * 2)) : 26.0;
        const bool whole = std::fmod(halves, 2) == 0;
        const double scale = whole ? 1 : 2;
        QFont font(m_family);
        font.setPixelSize(static_cast<int>(whole ? halves / 2 : halves));
        font.setWeight(static_cast<QFont::Weight>(std::clamp(m_weight, 100, 900)));
        font.setStyleStrategy(QFont::PreferAntialias);
        if (m_tracking != 0 && std::isfinite(m_tracking))
            font.setLetterSpacing(QFont::AbsoluteSpacing, m_tracking * scale);
        m_resolved = std::make_shared<Resolved>(font, scale);
    }
    return *m_resolved;
}

double FontSpec::ascent() const
{
    const Resolved& r = resolved();
    return r.metrics.ascent() / r.scale;
}

double FontSpec::descent() const
{
    const Resolved& r = resolved();
    return r.metrics.descent() / r.scale;
}

double FontSpec::advance(QStringView text) const
{
    Resolved& r = resolved();
    return r.advance(text, m_tabular) / r.scale;
}

QString FontSpec::elided(const QString& text, double width) const
{
    if (advance(text) <= width)
        return text;
    // Grapheme boundaries, so that no cluster or surrogate pair is cut in half.
    QList<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        cuts.append(at);
    // The longest prefix that fits with the ellipsis (the width grows with the prefix).
    qsizetype lo = 0;
    qsizetype hi = cuts.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (advance(QString(text.left(cuts[mid - 1]) + ellipsis)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return (lo == 0 ? QString() : text.left(cuts[lo - 1])) + ellipsis;
}

void FontSpec::draw(QPainter& painter, QPointF origin, QStringView text) const
{
    if (text.isEmpty())
        return;
    Resolved& r = resolved();
    painter.setFont(r.font);
    const QTransform saved = painter.worldTransform();
    QPointF at = origin;
    if (r.scale != 1) {
        painter.setWorldTransform(QTransform(1 / r.scale, 0, 0, 1 / r.scale, origin.x(), origin.y()) * saved);
        at = QPointF(0, 0);
    }
    if (!m_tabular) {
        r.drawRun(painter, at, text);
    } else {
        qsizetype runStart = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isAsciiDigit(text[i]))
                continue;
            if (i > runStart) {
                const QStringView run = text.mid(runStart, i - runStart);
                r.drawRun(painter, at, run);
                at.rx() += r.runAdvance(run);
            }
            if (i < text.size()) {
                const double w = r.digitAdvance[text[i].unicode() - u'0'];
                r.drawRun(painter, QPointF(at.x() + (r.digitCell - w) / 2, at.y()), text.mid(i, 1));
                at.rx() += r.digitCell;
            }
            runStart = i + 1;
        }
    }
    if (r.scale != 1)
        painter.setWorldTransform(saved);
}

QFont FontSpec::font() const
{
    QFont font = resolved().font;
    font.setPixelSize(std::max(1, static_cast<int>(std::round(m_size))));
    if (m_tracking != 0 && std::isfinite(m_tracking))
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_tracking);
    return font;
}

} // namespace trelbo
