#include "platform/layers/shadow_cache.h"

#include "platform/drawing/box_blur.h"

#include <QPainter>
#include <algorithm>
#include <array>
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

// The largest gap between consecutive distinct coordinates (`values` comes back sorted).
std::pair<double, double> widestGap(std::vector<double>& values)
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
// straight middles compressed. One is kept by the cache and set anew for each draw, its buffers
// reused, so that drawing a known shadow allocates nothing.
struct ShadowCache::Shape {
    QPointF corner;                   // where the shape's (0, 0) lies in the painter's coordinates
    std::vector<Element> elements;    // the compressed shape
    double gapX = 0, sliceX = 0, extraX = 0;  // straight stretch: its compressed width, middle, removed length
    double gapY = 0, sliceY = 0, extraY = 0;
    QByteArray key;

    void set(const QPainterPath& path, double sigma, double scale)
    {
        // Moving an edge by half a quantum q changes its shadow's alpha by up to 255 q / (5 σ):
        // 1.6 at most here.
        const double quantum = std::clamp(sigma / 32, 0.125, 1.0);
        const QRectF bounds = path.controlPointRect();
        corner = bounds.topLeft();
        gapX = sliceX = extraX = 0;
        gapY = sliceY = extraY = 0;
        elements.clear();
        xs.clear();
        ys.clear();
        exact.clear();
        elements.reserve(static_cast<std::size_t>(path.elementCount()));
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const double x = std::round((e.x - corner.x()) / quantum) * quantum;
            const double y = std::round((e.y - corner.y()) / quantum) * quantum;
            elements.push_back({e.type, x, y});
            xs.push_back(x);
            ys.push_back(y);
            exact.emplace_back(e.x - corner.x(), e.y - corner.y());
        }
        // A stretch must be wide enough that its middle is untouched by the blurred corners, by a
        // few pixels of the (possibly reduced) blurred image.
        const int reduction = blurExtent(sigma * scale, reducedSigma).factor;
        const double room = std::ceil((6 * sigma + 2 + 4.0 * reduction / scale) / quantum) * quantum;
        const double shortest = std::max(2 * sigma, quantum);
        compress(xs, exact, bounds.width(), quantum, room, shortest, 0, gapX, sliceX, extraX);
        compress(ys, exact, bounds.height(), quantum, room, shortest, 1, gapY, sliceY, extraY);

        key.resize(0);  // keeps its room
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
    // Kept between uses for their room.
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<QPointF> exact;

    // Brings the widest straight stretch along one axis to `room`: longer ones are shortened,
    // shorter ones (down to 2σ) lengthened. The prototype's middle is then untouched by its
    // corners; a shorter stretch is drawn by cutting columns out of that middle, which leaves each
    // side's blur as though the other side were far away: exact outside the shape, and inside it
    // off by at most the small share of the far side that the blur reaches across 2σ. Points
    // beyond the stretch are rounded from the shape's far edge (`length` from its corner), so
    // that both edges fall where they are whatever the shape's size.
    void compress(std::vector<double>& values, const std::vector<QPointF>& exact, double length,
                  double quantum, double room, double shortest, int along, double& gap, double& slice,
                  double& extra)
    {
        const auto [low, high] = widestGap(values);
        if (high - low < std::min(room, shortest) || !straightAcross(elements, low, high, along))
            return;
        double highExact = length;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const double v = along == 0 ? elements[i].x : elements[i].y;
            if (v >= high)
                highExact = std::min(highExact, along == 0 ? exact[i].x() : exact[i].y());
        }
        const auto fromFarEdge = [&](double v) { return std::round((length - v) / quantum) * quantum; };
        const double farEdge = low + room + fromFarEdge(highExact);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            double& v = along == 0 ? elements[i].x : elements[i].y;
            if (v >= high)
                v = farEdge - fromFarEdge(along == 0 ? exact[i].x() : exact[i].y());
        }
        extra = length - farEdge;
        gap = room;
        slice = low + room / 2;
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
            dropPieces(*oldest);
            m_entries.erase(oldest);
        }
        const QPainterPath compact = shape.path();
        const QRectF bounds = compact.controlPointRect();
        // The shape is drawn straight at the blur's reduced resolution: antialiasing covers each
        // pixel by the share of it that the shape covers, which is what reducing a sharp mask
        // would give, for a fraction of the pixels.
        const int factor = blurExtent(sigma * scale, reducedSigma).factor;
        const double density = scale / factor;
        QImage mask(std::max(1, int(std::ceil(bounds.right() * density)) + 1),
                    std::max(1, int(std::ceil(bounds.bottom() * density)) + 1), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(density, density);
            painter.fillPath(compact, Qt::black);
        }
        const BlurredImage blurred = gaussianBlur(mask, sigma * density, reducedSigma);
        Entry e;
        e.alpha = blurred.image;
        const double unit = blurred.factor / density;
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

ShadowCache::ShadowCache() : m_shape(std::make_unique<Shape>()) {}

ShadowCache::~ShadowCache() = default;

bool ShadowCache::prepare(const QPainterPath& path, double sigma, double scale)
{
    if (path.isEmpty())
        return false;
    m_shape->set(path, sigma, scale);
    bool made = false;
    entry(*m_shape, sigma, scale, made);
    return made;
}

bool ShadowCache::draw(QPainter& painter, const QPainterPath& path, double sigma, double scale,
                       const QColor& color)
{
    if (path.isEmpty())
        return false;
    m_shape->set(path, sigma, scale);
    const Shape& shape = *m_shape;
    bool made = false;
    Entry& e = entry(shape, sigma, scale, made);
    const QRgb rgb = color.rgb() | 0xff000000u;

    // Device pixels are reached 1:1 only through a plain scale and move.
    const QTransform device = painter.deviceTransform();
    const double density = device.m11();
    const bool upright = device.type() <= QTransform::TxScale && density > 0 && device.m22() == density;
    if (!upright) {
        drawScaledPieces(painter, shape, e, tinted(e, rgb));
        return made;
    }
    if (e.density != density || e.drawTint != rgb) {
        dropPieces(e);
        e.density = density;
        e.drawTint = rgb;
        e.draws = 0;
        e.oversized = false;
    }
    ++e.draws;
    const QPointF origin = device.map(shape.corner + e.rect.topLeft());
    // Stretched pieces meet seamlessly only on whole device pixels, so a stretched shape needs
    // them from its first draw on; a shape drawn whole is scaled up as it is the first time.
    const bool stretched = shape.gapX > 0 || shape.gapY > 0;
    if (e.pieces.image.isNull() && (stretched || (e.draws >= 2 && !e.oversized))) {
        // Room is made first, so that the copies never take more than the cap, not even for a
        // moment.
        const bool fits = makeRoom(piecesBytes(shape, e, density));
        Pieces pieces = makePieces(shape, e, density, origin, tinted(e, rgb));
        if (!fits) {
            // More than the cap holds: drawn from pieces made for this once, and a shape drawn
            // whole goes back to being scaled up.
            e.oversized = true;
            drawDevicePieces(painter, shape, pieces, origin);
            return made;
        }
        m_pieceBytes += pieces.bytes();
        e.pieces = std::move(pieces);
        e.tinted = QImage(); // the pieces hold it now
    }
    if (!e.pieces.image.isNull())
        drawDevicePieces(painter, shape, e.pieces, origin);
    else
        drawScaledPieces(painter, shape, e, tinted(e, rgb));
    return made;
}

const QImage& ShadowCache::tinted(Entry& e, QRgb rgb)
{
    if (e.tinted.isNull() || e.tint != rgb) {
        e.tinted = tintedAlpha(e.alpha, rgb);
        e.tint = rgb;
    }
    return e.tinted;
}

namespace {

// At most three pieces along an axis, without allocating.
template <typename T>
class Pieces3 {
public:
    Pieces3() = default;
    Pieces3(std::initializer_list<T> items)
    {
        for (const T& item : items)
            push_back(item);
    }
    void push_back(const T& item) { m_items[m_count++] = item; }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_count; }

private:
    std::array<T, 3> m_items{};
    std::size_t m_count = 0;
};

// One piece of a stretched image along one axis: source pixels and where they go.
struct Span {
    double source0, source1;
    double target0, target1;
};

// The pieces along one axis of an image `pixels` long covering `length` from `start`, cut at
// `slice` (a straight stretch of compressed length `gap`, to be lengthened by `extra`, or
// shortened when it is negative). `density` is pixels per unit of the targets.
Pieces3<Span> spans(double start, double length, int pixels, double density, double slice, double gap,
                    double extra)
{
    Pieces3<Span> list;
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

void ShadowCache::drawScaledPieces(QPainter& painter, const Shape& shape, const Entry& e, const QImage& image)
{
    const double density = image.width() / e.rect.width();
    const auto columns = spans(e.rect.x(), e.rect.width(), image.width(), density, e.sliceX, shape.gapX, shape.extraX);
    const auto rows = spans(e.rect.y(), e.rect.height(), image.height(), density, e.sliceY, shape.gapY, shape.extraY);
    // Without antialiasing, pieces meet on whole device pixels: antialiased, the pixel where two
    // meet would take part of each, and blend them to less than either.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            if (column.source1 <= column.source0 || row.source1 <= row.source0)
                continue;
            const QRectF target(shape.corner.x() + column.target0, shape.corner.y() + row.target0,
                                column.target1 - column.target0, row.target1 - row.target0);
            const QRectF source(column.source0, row.source0, column.source1 - column.source0,
                                row.source1 - row.source0);
            painter.drawImage(target, image, source);
        }
    }
    painter.restore();
}

namespace {

constexpr int stripLength = 64;

// The image's column `x` side by side `count` times, or its row `y` one under another.
QImage repeatedColumn(const QImage& image, int x, int count)
{
    QImage strip(count, image.height(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        std::fill_n(reinterpret_cast<QRgb*>(strip.scanLine(y)), count, pixel);
    }
    return strip;
}

QImage repeatedRow(const QImage& image, int y, int count)
{
    QImage strip(image.width(), count, image.format());
    for (int i = 0; i < count; ++i)
        std::memcpy(strip.scanLine(i), image.constScanLine(y), std::size_t(image.bytesPerLine()));
    return strip;
}

// One piece of the kept image along one axis, in device pixels: a run of its pixels drawn as they
// are, or its middle pixel repeated.
struct Run {
    int source;
    int length;     // in the target
    int target;
    bool repeated;  // the pixel at `source`, `length` times
};

// The runs along one axis of an image `pixels` long whose corner falls at `origin` (device pixels),
// with a straight stretch around `slice` (image pixels) to be lengthened by `extra` device pixels,
// or shortened when negative. The image was made with its corner at `phase` within a pixel, and
// the part beyond its stretch at `farPhase`; each part lands on its nearest device pixel and the
// middle takes up what lies between.
Pieces3<Run> runs(double origin, double phase, double farPhase, int pixels, int cut, double slice,
                  bool stretches, double extra)
{
    const int start = int(std::lround(origin - phase));
    if (!stretches)
        return {{0, pixels, start, false}};
    const int added = int(std::lround(origin + extra - farPhase)) - start;
    if (added >= 0)
        return {{0, cut, start, false}, {cut, added + 1, start + cut, true},
                {cut + 1, pixels - cut - 1, start + cut + 1 + added, false}};
    const int removed = std::min(-added, pixels);
    const int kept = std::clamp(int(std::lround(slice - removed / 2.0)), 0, pixels - removed);
    return {{0, kept, start, false}, {kept + removed, pixels - kept - removed, start + kept, false}};
}

} // namespace

qint64 ShadowCache::Pieces::bytes() const
{
    return image.sizeInBytes() + columns.sizeInBytes() + rows.sizeInBytes();
}

void ShadowCache::dropPieces(Entry& e)
{
    m_pieceBytes -= e.pieces.bytes();
    e.pieces = Pieces();
}

ShadowCache::Pieces ShadowCache::makePieces(const Shape& shape, const Entry& e, double density, QPointF origin,
                                            const QImage& tinted)
{
    const auto fraction = [](double v) { return v - std::floor(v); };
    Pieces p;
    p.density = density;
    p.tint = e.drawTint;
    p.phase = QPointF(fraction(origin.x()), fraction(origin.y()));
    // Beyond a stretch, the image is made at the phase that part falls on, so that a shape drawn
    // again at its size and place is drawn exactly.
    p.farPhase = QPointF(shape.gapX > 0 ? fraction(origin.x() + shape.extraX * density) : p.phase.x(),
                         shape.gapY > 0 ? fraction(origin.y() + shape.extraY * density) : p.phase.y());
    p.sliceX = p.phase.x() + (e.sliceX - e.rect.x()) * density;
    p.sliceY = p.phase.y() + (e.sliceY - e.rect.y()) * density;
    const QSizeF extent(e.rect.width() * density, e.rect.height() * density);
    const QSize size(int(std::ceil(std::max(p.phase.x(), p.farPhase.x()) + extent.width())),
                     int(std::ceil(std::max(p.phase.y(), p.farPhase.y()) + extent.height())));
    p.image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    p.image.fill(Qt::transparent);
    p.cutX = std::clamp(int(std::floor(p.sliceX)), 0, p.image.width() - 1);
    p.cutY = std::clamp(int(std::floor(p.sliceY)), 0, p.image.height() - 1);
    {
        // Scaled up once, each side of the straight middles at its own phase; the middles
        // themselves are the same at any phase.
        QPainter painter(&p.image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const int w = p.image.width();
        const int h = p.image.height();
        for (const bool farX : {false, true}) {
            for (const bool farY : {false, true}) {
                const QRect part(farX ? p.cutX : 0, farY ? p.cutY : 0, farX ? w - p.cutX : p.cutX,
                                 farY ? h - p.cutY : p.cutY);
                if (part.isEmpty())
                    continue;
                painter.setClipRect(part);
                const QPointF at(farX ? p.farPhase.x() : p.phase.x(), farY ? p.farPhase.y() : p.phase.y());
                painter.drawImage(QRectF(at, extent), tinted);
            }
        }
    }
    if (shape.gapX > 0)
        p.columns = repeatedColumn(p.image, p.cutX, stripLength);
    if (shape.gapY > 0)
        p.rows = repeatedRow(p.image, p.cutY, stripLength);
    return p;
}

qint64 ShadowCache::piecesBytes(const Shape& shape, const Entry& e, double density)
{
    // The image (a pixel more each way for its phases) and its strips.
    const qint64 width = qint64(std::ceil(e.rect.width() * density)) + 1;
    const qint64 height = qint64(std::ceil(e.rect.height() * density)) + 1;
    return 4 * (width * height + (shape.gapX > 0 ? stripLength * height : 0) + (shape.gapY > 0 ? stripLength * width : 0));
}

bool ShadowCache::makeRoom(qint64 bytes)
{
    if (bytes > maximumPieceBytes)
        return false;
    while (m_pieceBytes + bytes > maximumPieceBytes) {
        Entry* oldest = nullptr;
        for (Entry& other : m_entries) {
            if (!other.pieces.image.isNull() && (!oldest || other.used < oldest->used))
                oldest = &other;
        }
        if (!oldest)
            return false;
        dropPieces(*oldest);
    }
    return true;
}

void ShadowCache::drawDevicePieces(QPainter& painter, const Shape& shape, const Pieces& p, QPointF origin)
{
    const QImage& image = p.image;
    const auto columns = runs(origin.x(), p.phase.x(), p.farPhase.x(), image.width(), p.cutX, p.sliceX,
                              shape.gapX > 0, shape.extraX * p.density);
    const auto rows = runs(origin.y(), p.phase.y(), p.farPhase.y(), image.height(), p.cutY, p.sliceY,
                           shape.gapY > 0, shape.extraY * p.density);

    painter.save();
    // From here on, painter units are device pixels.
    painter.setWorldTransform((painter.worldTransform().inverted() * painter.deviceTransform()).inverted());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
    const auto blit = [&](const QImage& from, int x, int y, QRect source) {
        painter.drawImage(QPoint(x, y), from, source);
    };
    for (const Run& row : rows) {
        for (const Run& column : columns) {
            if (row.length <= 0 || column.length <= 0)
                continue;
            if (!row.repeated && !column.repeated) {
                blit(image, column.target, row.target, QRect(column.source, row.source, column.length, row.length));
            } else if (row.repeated && column.repeated) {
                const QRgb pixel = image.pixel(column.source, row.source);
                painter.fillRect(QRect(column.target, row.target, column.length, row.length),
                                 QColor::fromRgba(qUnpremultiply(pixel)));
            } else if (column.repeated) {
                for (int x = 0; x < column.length; x += stripLength)
                    blit(p.columns, column.target + x, row.target,
                         QRect(0, row.source, std::min(stripLength, column.length - x), row.length));
            } else {
                for (int y = 0; y < row.length; y += stripLength)
                    blit(p.rows, column.target, row.target + y,
                         QRect(column.source, 0, column.length, std::min(stripLength, row.length - y)));
            }
        }
    }
    painter.restore();
}

} // namespace trelbo
