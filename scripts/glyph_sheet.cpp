// Writes a sheet of every symbol glyph and the brand images into a folder, for a look by eye.
//
// Usage: glyph_sheet <output folder>   (the glyph_sheet build target runs it into glyph-sheet/)
// glyphs.png: one row per glyph, at 12, 14 and 24 points at ratio 1, the same at ratio 2 (pixels
// shown one to one), then 24 points bold at ratio 2; the natural frame is outlined in grey.
// mark.png, wordmark.png, menubar.png: the brand images as the build made them; brand.png: the
// mark as an order icon at 14 and 24 points at ratios 1 and 2, the wordmark on a dark ground and
// the menu-bar image on a light one.

#include "platform/drawing/symbols.h"
#include "visual/brand_mark.h"
#include "visual/fonts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>
#include <cmath>

using namespace trelbo;

namespace {

struct Cell {
    double points;
    double ratio;
    int weight;
};

constexpr Cell cells[] = {
    {12, 1, QFont::Normal}, {14, 1, QFont::Normal}, {24, 1, QFont::Normal},
    {12, 2, QFont::Normal}, {14, 2, QFont::Normal}, {24, 2, QFont::Normal}, {24, 2, QFont::Bold},
};

// Draws an image's pixels one to one at `at` (device pixels).
void drawPixels(QPainter& painter, QPoint at, QImage image)
{
    image.setDevicePixelRatio(1);
    painter.drawImage(at, image);
}

QImage glyphSheet()
{
    const QStringList names = Symbols::names();
    const int label = 250;
    const int column = 64;
    const int row = 64;
    QImage sheet(label + column * int(std::size(cells)) + 16, row * int(names.size() + 1), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x05, 0x05, 0x05));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    const FontSpec font = inter(12, InterWeight::medium);
    painter.setPen(QColor(0xA3, 0xA3, 0x9E));
    for (std::size_t c = 0; c < std::size(cells); ++c) {
        const Cell& cell = cells[c];
        QString heading = QString::number(int(cell.points)) + QStringLiteral(" pt @") + QString::number(int(cell.ratio));
        if (cell.weight == QFont::Bold)
            heading += QStringLiteral(" bold");
        font.draw(painter, QPointF(label + column * int(c) + 4, row / 2.0), heading);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int top = row * int(i + 1);
        painter.setPen(Qt::white);
        font.draw(painter, QPointF(12, top + row / 2.0 + 4), names[i]);
        for (std::size_t c = 0; c < std::size(cells); ++c) {
            const Cell& cell = cells[c];
            const std::optional<QImage> glyph = Symbols::image(names[i], cell.points, cell.weight, Qt::white, cell.ratio);
            if (!glyph)
                continue;
            const QPoint at(label + column * int(c) + 8, top + (row - glyph->height()) / 2);
            painter.setPen(QColor(0x40, 0x40, 0x40));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(at, glyph->size()).adjusted(-1, -1, 0, 0));
            drawPixels(painter, at, *glyph);
        }
    }
    return sheet;
}

QImage brandSheet()
{
    QImage sheet(360, 200, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x05, 0x05, 0x05));
    QPainter painter(&sheet);
    int x = 16;
    for (const double ratio : {1.0, 2.0}) {
        for (const double points : {14.0, 24.0}) {
            const QSizeF size = BrandMark::size(points);
            if (const std::optional<QImage> mark = BrandMark::templateImage(size, QColor(0x11, 0xDF, 0x7B), ratio)) {
                drawPixels(painter, QPoint(x, 60 - mark->height() / 2), *mark);
                x += mark->width() + 24;
            }
        }
    }
    // The wordmark as the setup guide shows it, on the windows' background, pixels one to one.
    drawPixels(painter, QPoint(16, 120), QImage(QStringLiteral(":/Brand/wordmark.png")));
    // The menu-bar template on a light bar.
    painter.fillRect(QRect(260, 110, 84, 80), QColor(0xE8, 0xE8, 0xE8));
    drawPixels(painter, QPoint(284, 123), QImage(QStringLiteral(":/Brand/menubar.png")));
    return sheet;
}

bool write(const QImage& image, const QDir& folder, const QString& name)
{
    if (image.save(folder.filePath(name), "PNG"))
        return true;
    QTextStream(stderr) << "glyph_sheet: cannot write " << folder.filePath(name) << '\n';
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || !QDir(arguments[1]).exists()) {
        QTextStream(stderr) << "usage: glyph_sheet <existing output folder>\n";
        return 2;
    }
    FontKit::registerFonts();
    const QDir folder(arguments[1]);
    bool ok = write(glyphSheet(), folder, QStringLiteral("glyphs.png")) && write(brandSheet(), folder, QStringLiteral("brand.png"));
    for (const QString name : {QStringLiteral("mark.png"), QStringLiteral("wordmark.png"), QStringLiteral("menubar.png")}) {
        QFile::remove(folder.filePath(name));
        ok = QFile::copy(QStringLiteral(":/Brand/") + name, folder.filePath(name)) && ok;
        QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return ok ? 0 : 1;
}
