// Draws the brand images from paths and writes them as PNG files; the build runs it on Qt's
// offscreen platform, so no picture is kept in the source tree.
//
// Usage: brand_images <output folder> <Inter-Bold.otf>
// Writes mark.png (the mark, black on transparent, exactly 0.69 as wide as high), wordmark.png (the
// mark and the name in light colour, 60 pixels high), menubar.png (the mark in a 12:18 box), the
// application icon at the sizes desktops look for (icon-<size>.png, 16 to 512 pixels square) and
// as a scalable image (icon.svg), and the mark as a symbolic icon (mark-symbolic.svg, 16 pixels,
// which trays colour with their foreground), drawn from the same paths.

#include "model/texts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double markAspect = 0.69;

// The mark: a round lower-case "e" with a diaeresis, open at the lower right, in a box of
// height 1 and width 0.69 (y down). Path operations flatten curves at a fixed tolerance, so the
// shapes are combined 1000 times larger and scaled down at the end.
QPainterPath markPath()
{
    constexpr double u = 1000;
    const QPointF centre(markAspect / 2 * u, 0.645 * u);
    const double outer = 0.335 * u;
    const double inner = 0.185 * u;
    QPainterPath ring;
    ring.addEllipse(centre, outer, outer);
    QPainterPath hole;
    hole.addEllipse(centre, inner, inner);
    ring = ring.subtracted(hole);

    // The crossbar runs through the middle, a little above the centre.
    const double bar = 0.13 * u;
    QPainterPath crossbar;
    crossbar.addRect(QRectF(centre.x() - (inner + outer) / 2, centre.y() - bar * 0.6, inner + outer, bar));
    QPainterPath e = ring.united(crossbar);

    // The opening: a wedge out of the lower right of the ring, just under the bar.
    const auto polar = [&](double degrees, double r) {
        const double a = degrees * std::numbers::pi / 180;
        return centre + QPointF(r * std::cos(a), r * std::sin(a));
    };
    QPainterPath wedge;
    wedge.moveTo(centre + QPointF(0, bar * 0.4 + 0.004 * u));
    wedge.lineTo(polar(13, outer * 1.5));
    wedge.lineTo(polar(48, outer * 1.5));
    wedge.closeSubpath();
    e = e.subtracted(wedge);

    // The two dots.
    QPainterPath dots;
    dots.addEllipse(QPointF(0.195 * u, 0.1 * u), 0.08 * u, 0.08 * u);
    dots.addEllipse(QPointF((markAspect - 0.195) * u, 0.1 * u), 0.08 * u, 0.08 * u);
    return QTransform::fromScale(1 / u, 1 / u).map(e.united(dots));
}

void drawMark(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.height(), box.height());
    painter.fillPath(markPath(), color);
    painter.restore();
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The application icon's shapes in a square of side 256: the mark in the island's green on a black
// rounded square.
QPainterPath iconSquare()
{
    QPainterPath square;
    square.addRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
    return square;
}

QPainterPath iconMark()
{
    const double markHigh = 150;
    const double markWidth = markHigh * markAspect;
    QTransform place;
    place.translate((256 - markWidth) / 2, (256 - markHigh) / 2);
    place.scale(markHigh, markHigh);
    return place.map(markPath());
}

const QColor iconGreen(0x11DF7B);

QImage iconAt(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 256.0, side / 256.0);
    painter.fillPath(iconSquare(), Qt::black);
    painter.fillPath(iconMark(), iconGreen);
    return image;
}

// A path as SVG path data, its curves kept.
QString svgPathData(const QPainterPath& path)
{
    QString data;
    const auto number = [](double value) { return QString::number(value, 'f', 3); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            data += u'M' + number(element.x) + u' ' + number(element.y);
        } else if (element.isLineTo()) {
            data += u'L' + number(element.x) + u' ' + number(element.y);
        } else if (element.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data += u'C' + number(element.x) + u' ' + number(element.y) + u' ' + number(c2.x) + u' ' + number(c2.y)
                    + u' ' + number(end.x) + u' ' + number(end.y);
            i += 2;
        }
    }
    return data;
}

// The mark alone on a 16-pixel square, in the neutral grey of symbolic icons: trays and panels that
// colour symbolic icons by name draw it in their own foreground.
QByteArray symbolicSvg()
{
    const double high = 16;
    QTransform place;
    place.translate((16 - high * markAspect) / 2, 0);
    place.scale(high, high);
    const QPainterPath mark = place.map(markPath());
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n"
                          "  <path fill=\"#2e3436\" fill-rule=\"%1\" d=\"%2\"/>\n"
                          "</svg>\n")
        .arg(mark.fillRule() == Qt::WindingFill ? QStringLiteral("nonzero") : QStringLiteral("evenodd"), svgPathData(mark))
        .toUtf8();
}

QByteArray iconSvg()
{
    const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        "  <path fill=\"#000000\" fill-rule=\"%1\" d=\"%2\"/>\n"
        "  <path fill=\"%3\" fill-rule=\"%4\" d=\"%5\"/>\n"
        "</svg>\n");
    const auto rule = [](const QPainterPath& path) {
        return path.fillRule() == Qt::WindingFill ? QStringLiteral("nonzero") : QStringLiteral("evenodd");
    };
    const QPainterPath square = iconSquare();
    const QPainterPath mark = iconMark();
    return svg.arg(rule(square), svgPathData(square), iconGreen.name(), rule(mark), svgPathData(mark)).toUtf8();
}

bool save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (image.save(path, "PNG"))
        return true;
    QTextStream(stderr) << "brand_images: cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        QTextStream(stderr) << "usage: brand_images <output folder> <Inter-Bold.otf>\n";
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.exists()) {
        QTextStream(stderr) << "brand_images: no folder " << folder.path() << '\n';
        return 1;
    }
    const int fontId = QFontDatabase::addApplicationFont(arguments[2]);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        QTextStream(stderr) << "brand_images: cannot load " << arguments[2] << '\n';
        return 1;
    }

    // The mark at 300 pixels high: 207 × 300.
    QImage mark = canvas(207, 300);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        drawMark(painter, QRectF(0, 0, 207, 300), Qt::black);
    }

    // The wordmark, three times 20 points high: the mark, then the name from the face's outlines,
    // on one baseline (the bottom of the mark's bowl).
    const int height = 60;
    const QColor light(0xF4, 0xF4, 0xF1);
    QFont bold(families.first());
    bold.setPixelSize(46);
    bold.setWeight(QFont::Bold);
    QPainterPath name;
    name.addText(0, 0, bold, trelbo::texts::productWordmark.toString());
    const QRectF ink = name.boundingRect();
    const double markHeight = 52;
    const QRectF markBox(2, (height - markHeight) / 2, markHeight * markAspect, markHeight);
    const double baseline = markBox.top() + markHeight * 0.98;
    const double gap = 9;
    const double nameLeft = markBox.right() + gap - ink.left();
    QImage wordmark = canvas(int(std::ceil(nameLeft + ink.right() + 2)), height);
    {
        QPainter painter(&wordmark);
        painter.setRenderHint(QPainter::Antialiasing);
        drawMark(painter, markBox, light);
        painter.translate(nameLeft, baseline);
        painter.fillPath(name, light);
    }

    // The menu-bar image: the mark fitted into 12 × 18 points, at three pixels per point.
    QImage menubar = canvas(36, 54);
    {
        QPainter painter(&menubar);
        painter.setRenderHint(QPainter::Antialiasing);
        const double markWidth = 36;
        const double markHigh = markWidth / markAspect;
        drawMark(painter, QRectF(0, (54 - markHigh) / 2, markWidth, markHigh), Qt::black);
    }

    bool written = save(mark, folder, QStringLiteral("mark.png")) && save(wordmark, folder, QStringLiteral("wordmark.png"))
        && save(menubar, folder, QStringLiteral("menubar.png"));
    // The application icon of the desktop entry, at each size of the hicolor theme's application
    // folders, drawn at that size rather than scaled down from the largest.
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        written = written && save(iconAt(side), folder, QStringLiteral("icon-%1.png").arg(side));
    for (const auto& [name, content] : {std::pair(QStringLiteral("icon.svg"), iconSvg()),
                                        std::pair(QStringLiteral("mark-symbolic.svg"), symbolicSvg())}) {
        QFile svg(folder.filePath(name));
        if (!svg.open(QIODevice::WriteOnly) || svg.write(content) < 0 || !svg.flush()) {
            QTextStream(stderr) << "brand_images: cannot write " << svg.fileName() << '\n';
            written = false;
        }
    }
    return written ? 0 : 1;
}
