/*
 * Shows a money total before and after its tick as a pure function of time. configure() rebuilds
 * the layer tree with a clipping cell for each character of the new text; render() then derives
 * scroll, opacity and blur from the seconds since the tick, so times may also run backwards. The
 * strip layer's name records which side of the tick is set up, so layers are swapped just when
 * that side changes. configure() has to come first, as it sets the texts, widths and columns
 * render() reads.
 */
#include "arrival/surface/money_strip.h"

#include "arrival/surface/arrival_drawing.h"
#include "motion/order_curve.h"
#include "platform/layers/layer.h"
#include "platform/layers/text_layer.h"
#include "visual/fonts.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// The first two name the strip's own layer by the side shown, the third marks the old text among
// its sublayers. configure() leaves the name empty, so the next render() sets up its side
// whichever it is.
const QString beforeMarker = u"before"_s;
const QString afterMarker = u"after"_s;
const QString oldName = u"old"_s;

// The user-perceived characters of a text.
QStringList graphemes(const QString& text)
{
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary() returns -1 past the end, which stops the loop; an empty text gives an empty
    // list.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        pieces.append(text.sliced(start, at - start));
        start = at;
    }
    return pieces;
}

// The one code point of a character, or none when it has several.
std::optional<char32_t> single(const QString& character)
{
    const QList<uint> scalars = character.toUcs4();
    if (scalars.size() != 1)
        return std::nullopt;
    return char32_t(scalars.front());
}

// Wider than the digits: a fraction sign such as ½ is numeric but has digitValue() -1, so it can
// change without rolling.
bool numeric(const QString& character)
{
    const std::optional<char32_t> c = single(character);
    return c && QChar::isNumber(*c);
}

int digitValue(const QString& character)
{
    const std::optional<char32_t> c = single(character);
    return c ? QChar::digitValue(*c) : -1;
}

} // namespace

MoneyStrip::MoneyStrip(const QColor& color)
    : m_layer(std::make_shared<Layer>()), m_font(mono(13, QFont::Medium)), m_color(color)
{
}

void MoneyStrip::configure(const QString& old, const QString& now, bool roll, bool reduced)
{
    m_layer->setName({});
    // The rows below are made in m_color, so the next setColor() must reach them even with the
    // colour it applied last.
    m_lastColor.reset();
    while (!m_layer->sublayers().empty())
        m_layer->sublayers().back()->removeFromSuperlayer();
    m_columns.clear();

    m_old = old;
    m_new = now;
    m_roll = roll;
    m_reduced = reduced;
    const double cw = m_font.advance(u"0");
    m_oldWidth = m_font.advance(old);
    const QStringList oldCharacters = graphemes(old);
    const QStringList characters = graphemes(now);
    const qsizetype n = characters.size();
    m_newWidth = m_width = double(n) * cw;
    m_layer->setBounds(QRectF(0, 0, m_width, rowHeight));

    for (qsizetype i = 0; i < n; ++i) {
        const QString& c = characters[i];
        // With unequal lengths each character is compared with itself, so nothing moves: "99" to
        // "104" simply shows the new columns.
        const QString& o = oldCharacters.size() == n ? oldCharacters[i] : c;
        const bool changes = o != c && numeric(o) && numeric(c);
        QStringList rows{c};
        const int from = digitValue(o);
        const int to = digitValue(c);
        // Going from 8 to 1 stacks the rows 8, 9, 0, 1, which makes three steps.
        if (changes && roll && !reduced && from >= 0 && to >= 0) {
            rows = {QString(QChar(u'0' + from))};
            for (int d = from; d != to;) {
                d = (d + 1) % 10;
                rows.append(QString(QChar(u'0' + d)));
            }
        }
        auto column = std::make_shared<Layer>();
        column->setFrame(QRectF(double(i) * cw, 0, cw, rowHeight));
        column->setMasksToBounds(true);
        for (qsizetype j = 0; j < rows.size(); ++j)
            column->addSublayer(arrival::textLayer(rows[j], m_font, m_color, QRectF(0, rowHeight * double(j), cw + 1, rowHeight)));
        m_layer->addSublayer(column);
        m_columns.push_back({column, changes ? int(rows.size()) - 1 : -1, int(n - 1 - i)});
    }
}

void MoneyStrip::render(double sinceTick)
{
    const QRectF bounds = m_layer->bounds();
    if (sinceTick < 0) {
        m_width = m_oldWidth;
        m_layer->setBounds(QRectF(bounds.topLeft(), QSizeF(m_width, bounds.height())));
        m_layer->setHidden(false);
        if (m_layer->name() != beforeMarker) {
            m_layer->setName(beforeMarker);
            for (const auto& sublayer : m_layer->sublayers())
                sublayer->setHidden(true);
            auto old = arrival::textLayer(m_old, m_font, m_color, QRectF(0, 0, m_width, rowHeight));
            old->setName(oldName);
            m_layer->addSublayer(old);
        }
        return;
    }

    m_width = m_newWidth;
    m_layer->setBounds(QRectF(bounds.topLeft(), QSizeF(m_width, bounds.height())));
    if (m_layer->name() != afterMarker) {
        m_layer->setName(afterMarker);
        // A copy, because removing the old text changes the list being walked.
        const std::vector<std::shared_ptr<Layer>> sublayers = m_layer->sublayers();
        for (const auto& sublayer : sublayers) {
            if (sublayer->name() == oldName)
                sublayer->removeFromSuperlayer();
            else
                sublayer->setHidden(false);
        }
    }
    if (m_reduced)
        return;
    for (const Column& column : m_columns) {
        if (column.steps < 0)
            continue;
        // The rightmost digit starts first. Rolling, the hundreds digit (place 2) waits 0.09 s,
        // and with three steps it takes 0.595 s.
        const double delay = (m_roll ? 0.045 : 0.03) * column.place;
        const double duration = m_roll ? 0.52 + 0.025 * column.steps : 0.26;
        const double p = OrderCurve::out(OrderCurve::progress(sinceTick, delay, duration));
        Layer& layer = *column.layer;
        const QRectF cell = layer.frame();
        if (m_roll) {
            // The cell stays; its rows scroll up inside it.
            layer.setBounds(QRectF(0, rowHeight * column.steps * p, cell.width(), rowHeight));
            layer.setOpacity(1);
            // The blur peaks at 1 where both branches meet, at p = 0.45, and is back to 0 at p =
            // 1.
            layer.setBlurRadius(p < 0.45 ? p / 0.45 : (1 - p) / 0.55);
        } else {
            // x and width are kept from the current frame while y is set afresh, so repeated calls
            // don't accumulate: 7 points low at p = 0, in place at p = 1.
            layer.setFrame(QRectF(cell.x(), 7 * (1 - p), cell.width(), rowHeight));
            layer.setOpacity(p);
            layer.setBlurRadius(2 * (1 - p));
        }
    }
}

void MoneyStrip::setColor(const QColor& color)
{
    if (m_lastColor && *m_lastColor == color)
        return;
    m_lastColor = color;
    // The lambda receives itself as an argument to recurse; it reaches hidden layers too, so
    // columns waiting for the tick are recoloured with the rest.
    const auto visit = [&](const auto& self, Layer& layer) -> void {
        if (auto* text = dynamic_cast<TextLayer*>(&layer))
            text->setForegroundColor(color);
        for (const auto& sublayer : layer.sublayers())
            self(self, *sublayer);
    };
    visit(visit, *m_layer);
}

} // namespace trelbo
