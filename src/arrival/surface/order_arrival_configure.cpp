// Setting up an alert on the arrival surface: the decision between the same alert, another one
// and none, the counts, every text an alert can show, the money strip, the receipt slip, the
// confetti and the thumbnails.

#include "arrival/surface/arrival_drawing.h"
#include "arrival/surface/order_arrival_surface.h"
#include "arrival/timeline/alert_frame.h"
#include "model/money.h"
#include "platform/clock.h"
#include "platform/layers/layer.h"
#include "platform/layers/text_layer.h"

#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace trelbo {

using namespace arrival;

namespace {

const QString separator = u" · "_s;

// The parts that are not empty, joined with the separator.
QString joined(const QStringList& parts)
{
    // Skipping empty parts avoids doubled separators: "Berlin", "" and "Anna" become "Berlin ·
    // Anna".
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

QString decimal(qint64 n)
{
    // The longest 64-bit value has 20 characters with its sign, so the buffer suffices. to_chars
    // writes no terminator, hence the explicit length.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

// An optional sign and ASCII digits only, within a 64-bit integer; anything else is not a whole
// number (grouping, a dash, an empty text, an overflow).
std::optional<qint64> wholeNumber(const QString& text)
{
    // Characters outside Latin-1 may be dropped or become question marks here; the length
    // comparison below catches the first case, the digit test the second.
    const QByteArray bytes = text.toLatin1();
    qsizetype start = 0;
    if (!bytes.isEmpty() && (bytes[0] == '+' || bytes[0] == '-'))
        start = 1;
    // Rejects an empty text and a lone sign, which also makes the reads of bytes[0] further down
    // valid.
    if (start == bytes.size() || text.size() != bytes.size())
        return std::nullopt;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return std::nullopt;
    }
    // from_chars accepts a leading minus but no plus, so "+12" is parsed from its second character
    // and "-12" from its first.
    const char* first = bytes.constData() + (bytes[0] == '+' ? 1 : 0);
    const char* last = bytes.constData() + bytes.size();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

QColor inkAt(double alpha)
{
    return QColor::fromRgbF(10 / 255.0f, 10 / 255.0f, 10 / 255.0f, float(alpha));
}

// The placeholder of a thumbnail: the palette's two thumb colours from the centre to the edges,
// shared by every surface for each size.
QImage placeholder(QSizeF size, const MoneyPalette& palette)
{
    // Written as a negated test so that a NaN side is turned away along with zero and negative
    // ones; such a size would break the ordering of the map's keys.
    if (!(size.width() > 0 && size.height() > 0))
        return {};
    static std::map<std::tuple<QString, double, double>, QImage> made;
    const auto key = std::make_tuple(palette.name, size.width(), size.height());
    auto it = made.find(key);
    if (it == made.end()) {
        // Two pixels per point, rounded up: a side of 12.2 points gets 25 pixels. The ratio of 2
        // passed to radialImage() matches this.
        const QSize pixels(int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2)));
        it = made.emplace(key, radialImage(pixels, {{0, colorFromHex(palette.thumb[0])}, {1, colorFromHex(palette.thumb[1])}}, 2)).first;
    }
    return it->second;
}

} // namespace

// Called for every update of the inputs, not just for new alerts. The texts, counts, start time
// and confetti are rebuilt when the alert's id changes; for the same alert the call refreshes the
// settings and draws the current moment again without restarting it.
void OrderArrivalSurface::configure(const ArrivalInputs& inputs, const QImage& image)
{
    const bool had = m_session.has_value();
    // No alert before and none now also counts as the same, so the setup below is skipped then.
    const bool same = had == inputs.session.has_value() && (!had || m_session->id() == inputs.session->id());

    // The alert being replaced stays where it is now, so that the next one starts from there.
    if (had && !same)
        render(std::max(0.0, media() - m_startTime));

    // What the chosen style shows is made ahead of its alerts; an alert in another style (a
    // sample, a test) has its own made here, before its first frame.
    prepareFor(inputs.style);
    if (inputs.session)
        prepareFor(inputs.session->style);

    // What the frames draw follows the notch, the reduced motion and the canvas as well.
    const bool reshaped = !(m_notch == inputs.notch) || m_reduced != inputs.reduced
                          || m_view->bounds().size() != inputs.sceneSize;
    // These assignments have to follow the comparison above, which needs the previous values. They
    // also precede the setup further down, where setTexts() and prepareConfetti() read the new
    // notch and reduced motion.
    m_notch = inputs.notch;
    m_reduced = inputs.reduced;
    m_onGeometry = inputs.onGeometry;
    m_onOpen = inputs.onOpen;
    if (m_icon != inputs.icon)
        setIcon(inputs.icon);
    if (!(m_standing == inputs.standing))
        setStanding(inputs.standing);

    // A zero, negative, infinite or NaN scale falls back to 1, so the size computed next stays
    // usable.
    m_canvasScale = std::isfinite(inputs.scale) && inputs.scale > 0 ? inputs.scale : 1.0;
    // Only the widget grows with the scale; the layers keep their bounds in canvas points.
    // Rounding up keeps a fractional edge inside: 313 points at 1.5 give 470 pixels, not 469.
    resize(QSize(int(std::ceil(inputs.sceneSize.width() * m_canvasScale)),
                 int(std::ceil(inputs.sceneSize.height() * m_canvasScale))));
    const QRectF bounds(QPointF(0, 0), inputs.sceneSize);
    m_view->setBounds(bounds);
    m_clipped->setFrame(bounds);
    m_black->setFrame(bounds);
    m_maskShape->setFrame(bounds);

    if (!same) {
        // A replaced alert hands over the pose it was last drawn in, which is why it was rendered
        // once more above while m_session still held it. Without a predecessor the idle outline is
        // the start.
        m_initialPose = had ? m_lastPose : inputs.idlePose;
        m_session = inputs.session;
        m_amountShown.reset();
        const double now = media();
        m_startTime = now;
        if (m_session) {
            // The start is moved back on the media clock by the wall-clock age of the alert. One
            // that began 2 s ago is therefore entered at 2 s instead of from its beginning; an
            // invalid start, or one in the future, counts as age 0.
            const QDateTime& started = m_session->startedAt;
            const double since = started.isValid() ? double(wallClockMs() - started.toMSecsSinceEpoch()) / 1000 : 0;
            m_startTime = now - std::max(0.0, since);
            double totalBefore = 0;
            double totalAfter = 0;
            // Fills the two totals that setTexts() and printReceipt() take, so it has to run
            // before them.
            setCounts(inputs, totalBefore, totalAfter);
            setTexts(inputs.currency, totalBefore, totalAfter);
            if (m_session->style == OrderStyle::receipt)
                printReceipt(inputs.currency, totalAfter);
            prepareConfetti();
            m_lastImage = QImage();
        }
    }

    if (m_session) {
        const Order& order = m_session->order;
        setAccessibleLabel(inputs.actionLabel + u", "_s + order.alertAmount + u", "_s + order.title);
    }

    // Two null images match; otherwise the cache keys are compared, which costs no look at the
    // pixels. Copies sharing the same data have the same key, so passing the same image again
    // leaves the thumbnails alone.
    const bool sameImage = image.isNull() ? m_lastImage.isNull()
                                          : !m_lastImage.isNull() && image.cacheKey() == m_lastImage.cacheKey();
    if (!same || !sameImage)
        updateImages(image);

    setVisible(m_session.has_value());

    if (!m_session) {
        m_drawnThroughout = QRectF();
        m_clickableThroughout = QRectF();
        m_poseSteps = {};
        stop();
        if (had) {
            // The idle island's clickable rectangle, told even when it did not change.
            const IslandPose& idle = inputs.idlePose;
            // The rectangle is centred on the canvas and reaches 10 points past the outline on
            // both sides: an idle width of 313 gives 333. For a pill the adjustment below takes
            // that margin off again.
            QRectF r(bounds.center().x() - idle.width.value / 2 - 10, 0, idle.width.value + 20, idle.height.value);
            if (m_notch.isPill)
                r.adjust(10, 0, -10, 0);
            m_hitRect = r;
            if (m_onGeometry)
                m_onGeometry(r);
        }
    } else {
        // The run is measured again for another alert or a changed notch, canvas or motion
        // setting; a mere repeat of the inputs keeps the earlier result.
        if (!same || reshaped)
            measureRun();
        render(std::max(0.0, media() - m_startTime));
        start();
    }
    flush();
}

// Settles the count texts and both totals from the first source that works: the counter the alert
// carries, then one computed from the island's count, then the island's count taken as plain text.
void OrderArrivalSurface::setCounts(const ArrivalInputs& inputs, double& totalBefore, double& totalAfter)
{
    const Order& order = m_session->order;
    std::optional<AlertCounter> counter = m_session->counter;
    if (!counter) {
        // A grouped count such as "1,204" is not a whole number here, so the counter stays empty
        // and the last case applies.
        if (const std::optional<qint64> n = wholeNumber(inputs.count))
            counter = AlertCounter::counted(*n, inputs.total, order.amount);
    }
    if (counter) {
        m_finalCount = decimal(counter->after);
        m_previousCount = decimal(counter->before);
        totalBefore = counter->totalBefore;
        totalAfter = counter->totalAfter;
        return;
    }
    // A count that is no whole number is shown as it is; the totals go as for any counted order.
    const AlertCounter totals = AlertCounter::counted(0, inputs.total, order.amount);
    m_finalCount = inputs.count;
    // With no number to derive the earlier count from, the text "0" stands in for it.
    m_previousCount = u"0"_s;
    totalBefore = totals.totalBefore;
    totalAfter = totals.totalAfter;
}

void OrderArrivalSurface::setTexts(const QString& currency, double totalBefore, double totalAfter)
{
    const Order& order = m_session->order;
    const OrderStyle style = m_session->style;
    const bool onGreenCard = style == OrderStyle::floodRich;
    const QString time = timeAgo(order.created);
    const QColor white = Qt::white;
    const QColor ink = colorFromHex(onGreen);

    m_flag = countryFlag(order.place);

    // The card: its texts are made anew for each alert.
    const std::vector<std::shared_ptr<Layer>> sublayers = m_card->sublayers();
    // The amount label outlives the alert and is spared, as are sublayers that aren't text, such
    // as shapes. The list was copied first because removal changes it.
    for (const auto& sublayer : sublayers) {
        if (dynamic_cast<TextLayer*>(sublayer.get()) && sublayer != m_amountLabel)
            sublayer->removeFromSuperlayer();
    }
    QColor background = QColor::fromRgbF(24 / 255.0f, 24 / 255.0f, 24 / 255.0f, 0.5f);
    if (onGreenCard)
        background = QColor::fromRgbF(4 / 255.0f, 20 / 255.0f, 12 / 255.0f, 0.08f);
    else if (style == OrderStyle::stack)
        background = QColor(27, 27, 27);
    const QColor accent = onGreenCard ? ink : m_green;
    m_card->setBackgroundColor(background);
    m_amountLabel->setForegroundColor(accent);
    m_tagDot->setBackgroundColor(accent);

    // A celebrated order takes precedence over a test one, so a celebrated test order carries the
    // big-order tag.
    const QString tag = (m_session->celebrates ? texts::tagBigOrder : order.test ? texts::tagTest : texts::tagNew).toString();
    const FontSpec tagFont = uiFont(11.5, InterWeight::regular);
    const double tagWidth = textWidth(tag, tagFont);
    // The tag ends at x = 372 and the rest is placed from its left edge. A tag 40 points wide
    // starts at 332, puts the dot at 324 and leaves the title 246 points, from 74 to 320. A very
    // wide tag can't push the title below 80 points.
    const double tagX = 372 - tagWidth;
    const QColor tagColor = onGreenCard ? QColor::fromRgbF(4 / 255.0f, 20 / 255.0f, 12 / 255.0f, 0.75f)
                                        : colorFromHex(m_palette.tagText);
    m_card->addSublayer(textLayer(tag, tagFont, tagColor, QRectF(tagX, 14, tagWidth, 18)));
    m_tagDot->setPosition({tagX - 8, 22});

    auto title = textLayer(order.title, uiFont(13.5, InterWeight::medium), onGreenCard ? ink : white,
                           QRectF(74, 29, std::max(tagX - 86, 80.0), 20));
    title->setTruncatesEnd(true);
    m_card->addSublayer(title);

    const QColor detailColor = onGreenCard ? QColor::fromRgbF(4 / 255.0f, 20 / 255.0f, 12 / 255.0f, 0.7f)
                                           : colorFromHex(secondary);
    auto detail = textLayer(joined({order.place, order.name, time}), uiFont(12, InterWeight::regular), detailColor,
                            QRectF(74, 48, 296, 18));
    detail->setTruncatesEnd(true);
    m_card->addSublayer(detail);

    // The ticker's and the split pill's texts.
    m_tickerTitle->setString(order.title);
    m_splitTitle->setString(order.title);
    m_tickerFlag->setString(m_flag);
    m_splitFlag->setString(m_flag);
    // The measured width is capped, so a title of 240 points counts as 190.
    m_splitTitleWidth = std::min(textWidth(order.title, uiFont(13, InterWeight::medium)), 190.0);

    // The day total, in the day's currency.
    m_moneyStrip.configure(shortMoney(totalBefore, currency), shortMoney(totalAfter, currency),
                           style == OrderStyle::ticker || style == OrderStyle::tally, m_reduced);

    // The amount uses the alert's own value and currency, which may differ from the currency of
    // the day total above.
    const QString plus = QLatin1Char('+') + money(order.alertValue, order.alertCurrency);
    m_chipText->setString(plus);
    m_bandRight->setString(plus);
    m_solidAmount->setString(plus);
    m_bandLeft->setString(texts::paid.toString());
    m_solidDetail->setString(texts::orderReceivedLine.toString() + time);

    // The rich ticker runs through the whole order; the other styles get just the amount and a
    // fixed phrase.
    const QString sentence = style == OrderStyle::tickerRich
        ? joined({plus, order.title, order.place, order.name, time})
        : joined({plus, texts::orderReceived.toString()});
    m_marqueeText->setString(sentence);
    // Measured in the font the layer itself holds, so the width agrees with what is drawn.
    m_marqueeWidth = textWidth(sentence, m_marqueeText->font());

    const double chipWidth = textWidth(plus, m_chipText->font());
    // The chip adds 12 points on either side of its text: an amount 60 points wide makes it 84.
    // The text frame is one point wider than measured.
    m_chip->setBounds(QRectF(0, 0, chipWidth + 24, 26));
    m_chipText->setFrame(QRectF(12, 5, chipWidth + 1, 18));
}

void OrderArrivalSurface::printReceipt(const QString& currency, double totalAfter)
{
    const Order& order = m_session->order;
    const std::vector<std::shared_ptr<Layer>> sublayers = m_slip->sublayers();
    for (const auto& sublayer : sublayers) {
        if (sublayer != m_slipPaper)
            sublayer->removeFromSuperlayer();
    }

    // The paper, with 17 teeth torn along its lower edge.
    QPainterPath paper;
    const double w = slipSize.width();
    paper.moveTo(0, 0);
    paper.lineTo(w, 0);
    paper.lineTo(w, 166);
    // Each pass cuts one tooth 12 points wide, going 6 left and down to 172, then 6 left and up to
    // 166. Seventeen teeth cover 204 points; the max() ends the last one exactly at the left edge
    // for other widths too.
    for (double x = w; x > 0;) {
        paper.lineTo(x - 6, 172);
        x = std::max(0.0, x - 12);
        paper.lineTo(x, 166);
    }
    paper.closeSubpath();
    m_slipPaper->setFrame(QRectF(QPointF(0, 0), slipSize));
    m_slipPaper->setPath(paper);

    const FontSpec body = mono(10.5, QFont::Medium);
    const FontSpec totals = mono(11, QFont::DemiBold);
    const FontSpec amount = mono(21, QFont::Bold);
    const QColor ink = inkAt(1);
    const QColor faded = inkAt(0.62);
    struct Line {
        QString text;
        // A reference, so the fonts must outlive the lines; they are locals declared above the
        // array.
        const FontSpec& font;
        QColor color;
        double y;
        double height;
        Qt::Alignment alignment;
    };
    // Every line gets the same box from x = 16 to 188, so a left-aligned label and a right-aligned
    // amount can share a row. The large amount starts at 113 with height 28 and the total's label
    // at 120 with height 14, which centres both at 127.
    const Line lines[] = {
        {texts::receiptHeader.toString(), body, faded, 12, 14, Qt::AlignLeft},
        {joined({order.name, order.title}), body, ink, 40, 14, Qt::AlignLeft},
        {joined({order.place, timeAgo(order.created)}), body, faded, 56, 14, Qt::AlignLeft},
        {texts::receiptToday.toString(), body, faded, 84, 14, Qt::AlignLeft},
        {shortMoney(totalAfter, currency), totals, ink, 84, 14, Qt::AlignRight},
        {texts::receiptTotal.toString(), totals, ink, 120, 14, Qt::AlignLeft},
        {QLatin1Char('+') + money(order.alertValue, order.alertCurrency), amount, ink, 113, 28, Qt::AlignRight},
        {texts::receiptPaid.toString(), body, faded, 146, 14, Qt::AlignHCenter},
    };
    for (const Line& line : lines) {
        auto text = textLayer(line.text, line.font, line.color, QRectF(16, line.y, 172, line.height));
        text->setTruncatesEnd(true);
        text->setAlignment(line.alignment);
        m_slip->addSublayer(text);
    }

    // Rules: two dashed, then a double one above the total.
    const std::pair<double, bool> rules[] = {{32, true}, {76, true}, {104, false}, {107, false}};
    // The frame of a rule is the whole slip, so y is measured from the top of the paper like the
    // text positions.
    for (const auto& [y, dashed] : rules) {
        auto rule = std::make_shared<ShapeLayer>();
        QPainterPath line;
        line.moveTo(16, y);
        line.lineTo(188, y);
        rule->setFrame(QRectF(QPointF(0, 0), slipSize));
        rule->setPath(line);
        rule->setFillColor(QColor());
        rule->setStrokeColor(inkAt(0.35));
        rule->setLineWidth(1);
        if (dashed)
            rule->setLineDashPattern({3, 3});
        m_slip->addSublayer(rule);
    }
    // The texts and rules were just created and don't have the screen's scale yet.
    setScale(backingScale(), m_slip.get());
}

void OrderArrivalSurface::prepareConfetti()
{
    const AlertFrame start(*m_session, 0, m_reduced);
    // The split style spreads its burst over the notch and both idle wings; the others take the
    // width from the alert's frame at time 0.
    const double width = m_session->style == OrderStyle::split ? m_notch.width + 2 * idleWingWidth : start.burstWidth();
    m_particles = CelebrationParticle::burst(width, m_palette);
    // Bounded by both lists, since the layers are reused and their number needn't match that of
    // the particles.
    for (std::size_t j = 0; j < m_pieces.size() && j < m_particles.size(); ++j) {
        const CelebrationParticle& particle = m_particles[j];
        ShapeLayer& piece = *m_pieces[j];
        const QRectF bounds = particle.dot ? QRectF(0, 0, 4.8, 4.8) : QRectF(0, 0, particle.width, particle.height);
        QPainterPath path;
        if (particle.dot)
            path.addEllipse(bounds);
        else
            path.addRect(bounds);
        piece.setBounds(bounds);
        piece.setPath(path);
        piece.setFillColor(colorFromHex(particle.color));
        // Pieces start invisible, so none shows at its resting place before a frame moves it.
        piece.setOpacity(0);
    }
}

void OrderArrivalSurface::updateImages(const QImage& image)
{
    m_lastImage = image;
    const std::pair<Layer*, double> thumbs[] = {
        {m_thumb.get(), 26}, {m_tickerThumb.get(), 12}, {m_splitThumb.get(), 14}, {m_marqueeThumb.get(), 12}};
    for (const auto& [layer, side] : thumbs) {
        // An earlier brand mark has to go first, or it would lie over a real image or be doubled
        // by the next placeholder.
        while (!layer->sublayers().empty())
            layer->sublayers().back()->removeFromSuperlayer();
        if (!image.isNull()) {
            layer->setContents(image);
            layer->setContentsGravity(Layer::ContentsGravity::ResizeAspectFill);
            continue;
        }
        const QSizeF size = layer->bounds().size();
        layer->setContents(placeholder(size, m_palette));
        auto mark = std::make_shared<Layer>();
        // Centres the mark: a side of 26 in a thumbnail 46 points wide starts at 10.
        mark->setFrame(QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side));
        // Without a glyph the mark gets a null image and the placeholder's gradient shows alone.
        mark->setContents(symbol(BrandMark::name, side, m_palette.thumbIcon, QFont::Normal, false, m_brandImage)
                              .value_or(QImage()));
        layer->addSublayer(mark);
    }
    // Covers the marks made here and, since configure() calls this for a new alert after
    // setTexts(), comes after the new card texts as well.
    applyScale(backingScale());
}

} // namespace trelbo
