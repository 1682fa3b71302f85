#include "platform/drawing/box_blur.h"
#include "platform/drawing/symbols.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"

#include <QPainter>
#include <QTest>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

// Every symbol the island, the arrival and the windows ask for.
const QStringList wanted{
    u"shippingbox.fill"_s, u"cube.box.fill"_s, u"exclamationmark.triangle.fill"_s, u"flame.fill"_s,
    u"laurel.leading"_s, u"laurel.trailing"_s, u"gearshape"_s, u"arrow.right"_s, u"arrow.up.right"_s,
    u"arrow.down.right"_s, u"shippingbox"_s, u"bell"_s, u"display"_s, u"person.crop.circle"_s,
    u"info.circle"_s, u"checkmark.circle"_s, u"exclamationmark.triangle"_s, u"xmark.circle"_s,
    u"checkmark"_s, u"speaker.wave.1.fill"_s, u"arrow.clockwise"_s,
};

int inkPixels(const QImage& image)
{
    return countPixels(image, QRectF(QPointF(0, 0), image.deviceIndependentSize()), [](QRgb p) { return qAlpha(p) > 0; });
}

} // namespace

class SymbolGlyphs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::failOnPaintingWarnings(); }

    void everyNameResolves_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : wanted)
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyNameResolves()
    {
        QFETCH(QString, name);
        QVERIFY(Symbols::contains(name));
        const std::optional<Symbols::Glyph> glyph = Symbols::glyph(name, 14);
        QVERIFY(glyph);
        QCOMPARE(glyph->size.height(), 14.0);
        QVERIFY(!glyph->path.isEmpty());
        // The outline stays inside its natural frame.
        QVERIFY(QRectF(QPointF(-0.01, -0.01), glyph->size + QSizeF(0.02, 0.02)).contains(glyph->path.boundingRect()));
        // Bolder weights lay down more ink (filled glyphs cut bolder marks out instead).
        const QImage regular = *Symbols::image(name, 24, QFont::Normal, Qt::white, 2);
        const QImage bold = *Symbols::image(name, 24, QFont::Bold, Qt::white, 2);
        if (!name.endsWith(u".fill"))
            QVERIFY(inkPixels(bold) > inkPixels(regular));
        QVERIFY(inkPixels(bold) != inkPixels(regular));
        QCOMPARE(regular.devicePixelRatio(), 2.0);
        const QSizeF natural = *Symbols::size(name, 24);
        QCOMPARE(regular.size(), QSize(int(std::ceil(natural.width() * 2)), int(std::ceil(natural.height() * 2))));
    }

    void unknownNamesDrawNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("brand mark") << u"trelbo.mark"_s;
        QTest::newRow("unknown") << u"shippingbox.circle"_s;
        QTest::newRow("empty") << QString();
    }

    void unknownNamesDrawNothing()
    {
        QFETCH(QString, name);
        QVERIFY(!Symbols::glyph(name, 14));
        QVERIFY(!Symbols::size(name, 14));
        QVERIFY(!Symbols::image(name, 14, QFont::Normal, Qt::white, 1));
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QVERIFY(!Symbols::paint(painter, name, 14, QFont::Normal, QRectF(0, 0, 40, 40), Qt::white));
        painter.end();
        QCOMPARE(inkPixels(image), 0);
    }

    void glyphsTakeTheTint()
    {
        const QColor tint(0x11, 0xDF, 0x7B);
        for (const QString& name : wanted) {
            const QImage image = *Symbols::image(name, 24, QFont::DemiBold, tint, 1);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qAlpha(p) == 255) {
                        ++opaque;
                        QCOMPARE(QColor::fromRgb(p), tint);
                    }
                }
            }
            QVERIFY2(opaque > 20, qPrintable(name));
        }
    }

    void paintCentresInTheFrame()
    {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QVERIFY(Symbols::paint(painter, u"checkmark.circle", 20, QFont::Normal, QRectF(0, 0, 60, 40), Qt::white));
        painter.end();
        const QRectF drawn = inkRect(image);
        QVERIFY(std::abs(drawn.center().x() - 30) <= 1);
        QVERIFY(std::abs(drawn.center().y() - 20) <= 1);
    }

    void blurKeepsTheInkAndSpreadsIt_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("factor");
        QTest::newRow("0.5 px") << 0.5 << 1;
        QTest::newRow("2 px") << 2.0 << 1;
        QTest::newRow("3 px, half resolution") << 3.0 << 2;
        QTest::newRow("12 px, an eighth") << 12.0 << 8;
    }

    void blurKeepsTheInkAndSpreadsIt()
    {
        QFETCH(double, sigma);
        QFETCH(int, factor);
        QImage square(64, 64, QImage::Format_Alpha8);
        square.fill(0);
        for (int y = 16; y < 48; ++y)
            std::memset(square.scanLine(y) + 16, 255, 32);
        const BlurredImage blurred = gaussianBlur(square, sigma);
        QCOMPARE(blurred.factor, factor);
        const auto total = [](const QImage& image) {
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    sum += image.constScanLine(y)[x];
            }
            return sum;
        };
        const double kept = double(total(blurred.image)) * factor * factor / double(total(square));
        QVERIFY2(std::abs(kept - 1) < 0.02, qPrintable(QString::number(kept)));
        // Nothing spills over the margin, and the blur is symmetric.
        const QImage& b = blurred.image;
        for (int i = 0; i < b.width(); ++i) {
            QCOMPARE(int(b.constScanLine(0)[i]), 0);
            QCOMPARE(int(b.constScanLine(b.height() - 1)[i]), 0);
        }
        const int middle = b.height() / 2;
        QCOMPARE(b.constScanLine(middle)[1], b.constScanLine(middle)[b.width() - 2]);
    }
};

QTEST_MAIN(SymbolGlyphs)
#include "tst_symbols.moc"
