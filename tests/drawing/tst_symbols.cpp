/*
 * Checks the symbol drawing and the image blur by looking at the pixels they produce. The symbol
 * tests ask for outlines, sizes and images by name and count or locate ink, sharing one list of
 * names between the row-by-row test and the tint test. The blur tests first check broad
 * properties, such as ink kept and symmetry, then compare each byte with a slow reference worked
 * out in plain integers. Functions ending in _data supply the rows that Qt Test feeds, one at a
 * time, to the function of the same name.
 */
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

// Counts every pixel that isn't fully transparent, however faint. The rectangle is in logical
// units, so an image of 48 pixels at ratio 2 is passed as 24.
int inkPixels(const QImage& image)
{
    return countPixels(image, QRectF(QPointF(0, 0), image.deviceIndependentSize()), [](QRgb p) { return qAlpha(p) > 0; });
}

} // namespace

class SymbolGlyphs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row.
    void init() { test::failOnPaintingWarnings(); }

    void everyNameResolves_data()
    {
        // The column name and type must match the QFETCH in the test, or the fetch fails at run
        // time.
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
        // The size asked for is the glyph's height; the width follows from the symbol.
        QCOMPARE(glyph->size.height(), 14.0);
        QVERIFY(!glyph->path.isEmpty());
        // The outline stays inside its natural frame.
        QVERIFY(QRectF(QPointF(-0.01, -0.01), glyph->size + QSizeF(0.02, 0.02)).contains(glyph->path.boundingRect()));
        // Bolder weights lay down more ink (filled glyphs cut bolder marks out instead).
        const QImage regular = *Symbols::image(name, 24, QFont::Normal, Qt::white, 2);
        const QImage bold = *Symbols::image(name, 24, QFont::Bold, Qt::white, 2);
        if (!name.endsWith(u".fill"))
            QVERIFY(inkPixels(bold) > inkPixels(regular));
        // Filled symbols may gain or lose ink with weight, so for them only a difference is
        // required.
        QVERIFY(inkPixels(bold) != inkPixels(regular));
        QCOMPARE(regular.devicePixelRatio(), 2.0);
        const QSizeF natural = *Symbols::size(name, 24);
        // Sizes round up so that a fractional edge still has a pixel: a natural width of 25.3 at
        // ratio 2 is 50.6, hence 51 pixels.
        QCOMPARE(regular.size(), QSize(int(std::ceil(natural.width() * 2)), int(std::ceil(natural.height() * 2))));
    }

    void unknownNamesDrawNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("brand mark") << u"trelbo.mark"_s;
        QTest::newRow("unknown") << u"shippingbox.circle"_s;
        QTest::newRow("empty") << QString();
    }

    // An unknown name must give an empty optional from the lookups and false from paint, with the
    // canvas left fully transparent.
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
                    // Only opaque pixels are compared, since antialiased edges can lose colour
                    // precision to their alpha.
                    if (qAlpha(p) == 255) {
                        ++opaque;
                        QCOMPARE(QColor::fromRgb(p), tint);
                    }
                }
            }
            // Without this floor, a symbol with no opaque pixels would pass with no colour ever
            // compared.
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
        // The ink's own bounds are measured, not the glyph's frame, so the centre (30, 20) is
        // allowed a pixel of drift each way.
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
        // The source is a 32 by 32 block of 255 with a 16 pixel border, which divides evenly by
        // the factors 1, 2 and 8, so reduction cuts no block at its edges.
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
        // Each reduced pixel stands for factor by factor source pixels, so the sum is scaled back
        // up. At factor 8 the 1024 opaque pixels shrink to the worth of 16: 16 * 255 * 64 =
        // 261120, the same as the source, giving 1. The two percent leaves room for rounding.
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

    // The blur is fast in parts (the ends of a line apart from its inside, the columns along the
    // rows, division by multiplying): it must still give, byte for byte, three boxes with zeros
    // outside the image, each rounded, on images smaller than the blur's reach as on large ones.
    void blurIsItsThreeBoxes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alphaOnly");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("reducedSigma");
        QTest::newRow("alpha, long lines") << QSize(97, 41) << true << 2.0 << 2.0;
        QTest::newRow("colour, long lines") << QSize(97, 41) << false << 2.0 << 2.0;
        QTest::newRow("colour, reduced, ragged blocks") << QSize(75, 30) << false << 7.0 << 2.0;
        QTest::newRow("alpha, smaller than a box") << QSize(5, 3) << true << 9.0 << 20.0;
        QTest::newRow("colour, one pixel") << QSize(1, 1) << false << 9.0 << 20.0;
        QTest::newRow("colour, as wide as a box") << QSize(13, 12) << false << 5.0 << 20.0;
    }

    // Rebuilds the expected result step by step (reduce, add the margin, three boxes along rows,
    // three along columns) and requires the blur to equal it exactly.
    void blurIsItsThreeBoxes()
    {
        QFETCH(QSize, size);
        QFETCH(bool, alphaOnly);
        QFETCH(double, sigma);
        QFETCH(double, reducedSigma);
        const int channels = alphaOnly ? 1 : 4;
        QImage source(size, alphaOnly ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
        // A fixed seed gives the same noise on every run; unsigned overflow wraps by definition.
        quint32 seed = 12345;
        for (int y = 0; y < size.height(); ++y) {
            for (int i = 0; i < size.width() * channels; ++i) {
                seed = seed * 1664525u + 1013904223u;
                source.scanLine(y)[i] = uchar(seed >> 24);
            }
        }
        const BlurredImage blurred = gaussianBlur(source, sigma, reducedSigma);
        const BlurExtent extent = blurExtent(sigma, reducedSigma);
        QCOMPARE(blurred.factor, extent.factor);
        // The reduced copy in its margin, as plain integers.
        const int f = extent.factor;
        // The division rounds up, so a partial block still gets a pixel: 75 columns at a factor of
        // 4 make 19, plus the margin on both sides.
        const int w = (size.width() + f - 1) / f + 2 * extent.margin;
        const int h = (size.height() + f - 1) / f + 2 * extent.margin;
        QCOMPARE(blurred.image.size(), QSize(w, h));
        std::vector<int> plane(std::size_t(w * h * channels));
        const auto at = [&](int x, int y, int c) -> int& { return plane[std::size_t((y * w + x) * channels + c)]; };
        for (int y = 0; y < (size.height() + f - 1) / f; ++y) {
            for (int x = 0; x < (size.width() + f - 1) / f; ++x) {
                for (int c = 0; c < channels; ++c) {
                    int sum = 0;
                    // Blocks are cut off at the image's edge, yet the divisor stays f * f, so the
                    // absent pixels count as zero. At a factor of 4, a last block of 3 columns of
                    // 255 sums to 3060 and gives (3060 + 8) / 16 = 191.
                    for (int sy = y * f; sy < std::min(size.height(), (y + 1) * f); ++sy)
                        for (int sx = x * f; sx < std::min(size.width(), (x + 1) * f); ++sx)
                            sum += source.constScanLine(sy)[sx * channels + c];
                    at(x + extent.margin, y + extent.margin, c) = (sum + f * f / 2) / (f * f);
                }
            }
        }
        // The radii are the blur's own choice: any three that differ by at most one and add up to
        // the margin will do.
        const int margin = extent.margin;
        // One box pass over a copy of the plane, along rows or columns; index swaps the two axes
        // so that the same loops serve both.
        const auto box = [&](std::vector<int> p, int radius, bool rows) {
            std::vector<int> out(p.size());
            const int lines = rows ? h : w;
            const int count = rows ? w : h;
            const auto index = [&](int l, int i, int c) {
                return std::size_t((rows ? l * w + i : i * w + l) * channels + c);
            };
            for (int l = 0; l < lines; ++l) {
                for (int i = 0; i < count; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        int sum = 0;
                        for (int j = i - radius; j <= i + radius; ++j) {
                            if (j >= 0 && j < count)
                                sum += p[index(l, j, c)];
                        }
                        // The divisor is the full window even where part of it lies outside, so
                        // edges fade. Adding the radius rounds to nearest: with radius 1, a sum of
                        // 5 gives 6 / 3 = 2 and a sum of 4 gives 5 / 3 = 1.
                        out[index(l, i, c)] = (sum + radius) / (2 * radius + 1);
                    }
                }
            }
            return out;
        };
        // With no margin there is nothing to search for, and the check after the loops compares
        // with the unblurred plane instead.
        bool matched = margin == 0;
        for (int lower = 0; lower <= margin && !matched; ++lower) {
            for (int m = 0; m <= 3 && !matched; ++m) {
                // The first m radii are lower and the rest one more, adding up to 3 * lower + 3 -
                // m. A margin of 7 is met by lower 2 and m 2: radii 2, 2 and 3.
                const auto radius = [&](int i) { return i < m ? lower : lower + 1; };
                const std::array<int, 3> radii{radius(0), radius(1), radius(2)};
                if (radii[0] + radii[1] + radii[2] != margin)
                    continue;
                std::vector<int> p = plane;
                // All row passes come before the column passes. Each pass rounds, so another order
                // could change some bytes.
                for (bool rows : {true, false})
                    for (int r : radii)
                        p = r == 0 ? p : box(p, r, rows);
                bool same = true;
                for (int y = 0; y < h && same; ++y)
                    for (int i = 0; i < w * channels && same; ++i)
                        same = int(blurred.image.constScanLine(y)[i]) == p[std::size_t(y * w * channels + i)];
                matched = same;
            }
        }
        if (margin == 0) {
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * channels; ++i)
                    QCOMPARE(int(blurred.image.constScanLine(y)[i]), plane[std::size_t(y * w * channels + i)]);
        }
        QVERIFY2(matched, "the blur is not three boxes of any radii that make its margin");
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(SymbolGlyphs)
#include "tst_symbols.moc"
