#include "platform/layers/shadow_cache.h"

#include "platform/drawing/box_blur.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace trelbo {

namespace {

constexpr int maximumEntries = 64;

struct Element {
    QPainterPath::ElementType type;
    double x;
    double y;
};

// The largest gap between consecutive distinct coordinates.
std::pair<double, double> widestGap(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::pair<double, double> gap{0, 0};
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] - values[i - 1] > gap.second - gap.first)
            gap = {values[i - 1], values[i]};
    }
    return gap;
}

// True when every segment of the outline that spans (low, high) along one axis is a straight line
// at one height across it, so the outline can be stretched there. `along` picks x (0) or y (1).
bool straightAcross(const std::vector<Element>& elements, double low, double high, int along)
{
    const auto coord = [&](const Element& e) { return along == 0 ? e.x : e.y; };
    const auto other = [&](const Element& e) { return along == 0 ? e.y : e.x; };
    const auto spans = [&](std::initializer_list<const Element*> points) {
        double lo = INFINITY;
        double hi = -INFINITY;
        for (const Element* p : points) {
            lo = std::min(lo, coord(*p));
            hi = std::max(hi, coord(*p));
        }
        return lo <= low && hi >= high;
    };
    const Element* start = nullptr;
    const Element* current = nullptr;
    const auto closes = [&]() {
        // The implicit closing line of a filled subpath.
        return !(current && start && spans({current, start}) && other(*current) != other(*start));
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (!closes())
                return false;
            start = current = &e;
            break;
        case QPainterPath::LineToElement:
            if (current && spans({current, &e}) && other(*current) != other(e))
                return false;
            current = &e;
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 >= elements.size())
                return false;
            if (current && spans({current, &e, &elements[i + 1], &elements[i + 2]}))
                return false;
            current = &elements[i + 2];
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            return false;
        }
    }
    return closes();
}

} // namespace

// A path reduced to what its shadow depends on: rounded coordinates relative to its corner, with
// straight middles compressed.
struct ShadowCache::Shape {
    QPointF corner;                   // where the shape's (0, 0) lies in the painter's coordinates
    std::vector<Element> elements;    // the compressed shape
    double gapX = 0, sliceX = 0, extraX = 0;  // straight stretch: its compressed width, middle, removed length
    double gapY = 0, sliceY = 0, extraY = 0;
    QByteArray key;

    Shape(const QPainterPath& path, double sigma, double scale)
    {
        const double quantum = std::clamp(sigma / 4, 0.125, 1.0);
        const QRectF bounds = path.controlPointRect();
        corner = bounds.topLeft();
        elements.reserve(static_cast<std::size_t>(path.elementCount()));
        std::vector<double> xs;
        std::vector<double> ys;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const double x = std::round((e.x - corner.x()) / quantum) * quantum;
            const double y = std::round((e.y - corner.y()) / quantum) * quantum;
            elements.push_back({e.type, x, y});
            xs.push_back(x);
            ys.push_back(y);
        }
        // A stretch must be wide enough that its middle is untouched by the blurred corners, by a
        // few pixels of the (possibly reduced) blurred image.
        const int reduction = blurExtent(sigma * scale).factor;
        const double room = std::ceil((6 * sigma + 2 + 4.0 * reduction / scale) / quantum) * quantum;
        const double shortest = std::max(2 * sigma, quantum);
        compress(xs, room, shortest, 0, gapX, sliceX, extraX);
        compress(ys, room, shortest, 1, gapY, sliceY, extraY);

        key.reserve(static_cast<qsizetype>(32 + elements.size() * sizeof(Element)));
        const auto put = [&](const void* data, std::size_t size) {
            key.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        };
        put(&sigma, sizeof sigma);
        put(&scale, sizeof scale);
        const int rule = path.fillRule();
        put(&rule, sizeof rule);
        for (const Element& e : elements) {
            const int type = e.type;
            put(&type, sizeof type);
            put(&e.x, sizeof e.x);
            put(&e.y, sizeof e.y);
        }
        fillRule = path.fillRule();
    }

    QPainterPath path() const
    {
        QPainterPath p;
        p.setFillRule(fillRule);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            if (e.type == QPainterPath::MoveToElement) {
                p.moveTo(e.x, e.y);
            } else if (e.type == QPainterPath::LineToElement) {
                p.lineTo(e.x, e.y);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < elements.size()) {
                p.cubicTo(e.x, e.y, elements[i + 1].x, elements[i + 1].y, elements[i + 2].x, elements[i + 2].y);
                i += 2;
            }
        }
        return p;
    }

    Qt::FillRule fillRule = Qt::OddEvenFill;

private:
    // Brings the widest straight stretch along one axis to `room`: longer ones are shortened,
    // shorter ones (down to 2σ) lengthened. The prototype's middle is then untouched by its
    // corners; a shorter stretch is drawn by cutting columns out of that middle, which leaves each
    // side's blur as though the other side were far away: exact outside the shape, and inside it
    // off by at most the small share of the far side that the blur reaches across 2σ.
    void compress(const std::vector<double>& values, double room, double shortest, int along,
                  double& gap, double& slice, double& extra)
    {
        const auto [low, high] = widestGap(values);
        if (high - low < std::min(room, shortest) || !straightAcross(elements, low, high, along))
            return;
        extra = high - low - room;
        gap = room;
        slice = low + room / 2;
        for (Element& e : elements) {
            double& v = along == 0 ? e.x : e.y;
            if (v >= high)
                v -= extra;
        }
    }
};

ShadowCache::Entry& ShadowCache::entry(const Shape& shape, double sigma, double scale, bool& made)
{
    made = false;
    auto it = m_entries.find(shape.key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= maximumEntries) {
            const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                                 [](const Entry& a, const Entry& b) { return a.used < b.used; });
            m_entries.erase(oldest);
        }
        const QPainterPath compact = shape.path();
        const QRectF bounds = compact.controlPointRect();
        QImage mask(std::max(1, int(std::ceil(bounds.right() * scale)) + 1),
                    std::max(1, int(std::ceil(bounds.bottom() * scale)) + 1), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            painter.fillPath(compact, Qt::black);
        }
        const BlurredImage blurred = gaussianBlur(mask, sigma * scale);
        Entry e;
        e.alpha = blurred.image;
        const double unit = blurred.factor / scale;
        e.rect = QRectF(-blurred.margin * unit, -blurred.margin * unit, blurred.image.width() * unit,
                        blurred.image.height() * unit);
        e.sliceX = shape.sliceX;
        e.sliceY = shape.sliceY;
        it = m_entries.insert(shape.key, std::move(e));
        made = true;
    }
    it->used = ++m_uses;
    return *it;
}

bool ShadowCache::prepare(const QPainterPath& path, double sigma, double scale)
{
    if (path.isEmpty())
        return false;
    bool made = false;
    entry(Shape(path, sigma, scale), sigma, scale, made);
    return made;
}

bool ShadowCache::draw(QPainter& painter, const QPainterPath& path, double sigma, double scale,
                       const QColor& color)
{
    if (path.isEmpty())
        return false;
    const Shape shape(path, sigma, scale);
    bool made = false;
    Entry& e = entry(shape, sigma, scale, made);
    const QRgb rgb = color.rgb() | 0xff000000u;
    if (e.tinted.isNull() || e.tint != rgb) {
        e.tinted = tintedAlpha(e.alpha, rgb);
        e.tint = rgb;
    }
    drawPieces(painter, shape, e);
    return made;
}

namespace {

// One piece of a stretched image along one axis: source pixels and where they go.
struct Span {
    double source0, source1;
    double target0, target1;
};

// The pieces along one axis of an image `pixels` long covering `length` from `start`, cut at
// `slice` (a straight stretch of compressed length `gap`, to be lengthened by `extra`, or
// shortened when it is negative). `density` is pixels per unit of the targets.
std::vector<Span> spans(double start, double length, int pixels, double density, double slice, double gap,
                        double extra)
{
    std::vector<Span> list;
    if (gap <= 0) {
        list.push_back({0, double(pixels), start, start + length});
        return list;
    }
    if (extra >= 0) {
        // The middle column is the same all along the stretch: it is repeated.
        const double cut = std::floor((slice - start) * density);
        list.push_back({0, cut, start, start + cut / density});
        list.push_back({cut, cut + 1, start + cut / density, start + (cut + 1) / density + extra});
        list.push_back({cut + 1, double(pixels), start + (cut + 1) / density + extra, start + length + extra});
    } else {
        // The surplus comes out of the middle, centred on it: whole pixels are left out and the
        // pixels it ends in are squeezed together.
        const double removed = -extra * density;
        const double from = (slice - start) * density - removed / 2;
        const double first = std::floor(from);
        const double last = std::ceil(from + removed);
        const double joined = start + first / density + (last - first - removed) / density;
        list.push_back({0, first, start, start + first / density});
        list.push_back({first, last, start + first / density, joined});
        list.push_back({last, double(pixels), joined, start + length + extra});
    }
    return list;
}

} // namespace

void ShadowCache::drawPieces(QPainter& painter, const Shape& shape, const Entry& e)
{
    const double density = e.tinted.width() / e.rect.width();
    const auto columns = spans(e.rect.x(), e.rect.width(), e.tinted.width(), density, e.sliceX, shape.gapX, shape.extraX);
    const auto rows = spans(e.rect.y(), e.rect.height(), e.tinted.height(), density, e.sliceY, shape.gapY, shape.extraY);
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            if (column.source1 <= column.source0 || row.source1 <= row.source0)
                continue;
            const QRectF target(shape.corner.x() + column.target0, shape.corner.y() + row.target0,
                                column.target1 - column.target0, row.target1 - row.target0);
            const QRectF source(column.source0, row.source0, column.source1 - column.source0,
                                row.source1 - row.source0);
            painter.drawImage(target, e.tinted, source);
        }
    }
}

} // namespace trelbo
