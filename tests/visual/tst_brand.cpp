/*
 * Checks the brand artwork from candidate file to painted pixel: the size the mark takes, which
 * candidate image gets loaded, how a black template takes a colour, and what the wordmark shows
 * with and without its image. Fonts are registered once before the tests, since the written
 * wordmark is measured with the bold face. Some tests read the images built into the program, the
 * others make their own in a temporary folder or in memory. Drawn results are judged by the bounds
 * of their ink and by single pixels.
 */
#include "model/product_identity.h"
#include "model/texts.h"
#include "support/image_probe.h"
#include "visual/brand_mark.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"
#include "visual/wordmark.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

// Different sizes and colours let a test tell which file was loaded.
QImage solid(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

class Brand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        FontKit::registerFonts();
    }

    void markSize_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<std::optional<QSizeF>>("image");
        QTest::addColumn<QSizeF>("expected");
        // The expected sizes fit a height of 1.1 times the points and a width of that height times
        // the aspect, each rounded at the end. With the built-in aspect of 0.69, 14 points give
        // 15.4 high and 10.6 wide, so 11 by 15.
        QTest::newRow("no image, 14") << 14.0 << std::optional<QSizeF>() << QSizeF(11, 15);
        // 16.5 becomes 17. The width comes from the unrounded height: 16.5 * 0.69 is 11.4, so 11,
        // where 17 * 0.69 would have rounded to 12.
        QTest::newRow("no image, 15: halves away from zero") << 15.0 << std::optional<QSizeF>() << QSizeF(11, 17);
        QTest::newRow("square image") << 14.0 << std::optional(QSizeF(64, 64)) << QSizeF(15, 15);
        QTest::newRow("wide image") << 10.0 << std::optional(QSizeF(30, 10)) << QSizeF(33, 11);
        // A height of 0 would divide by zero; taken as 1 the aspect is 2, and 11 high gives 22
        // wide.
        QTest::newRow("zero high counts as one") << 10.0 << std::optional(QSizeF(2, 0)) << QSizeF(22, 11);
    }

    void markSize()
    {
        QFETCH(double, points);
        QFETCH(std::optional<QSizeF>, image);
        QFETCH(QSizeF, expected);
        QCOMPARE(BrandMark::size(points, image), expected);
    }

    void theBuildDrawsTheBrandImages()
    {
        const std::optional<QImage>& mark = BrandMark::image();
        QVERIFY(mark);
        QCOMPARE(double(mark->width()) / mark->height(), 0.69);
        QCOMPARE(BrandMark::size(14), QSizeF(11, 15));
        // Black on transparent.
        QCOMPARE(alphaAt(*mark, {1, 1}), 0);
        const QRectF ink = inkRect(*mark);
        // Samples the middle column ten pixels above the lowest ink, inside the shape and away
        // from its soft edge. black() is the K part of CMYK, 255 for pure black.
        QVERIFY(QColor::fromRgba(mark->pixel(int(ink.center().x()), int(ink.bottom() - 10))).black() > 250);
        const std::optional<QImage>& wordmark = Wordmark::source().image();
        QVERIFY(wordmark);
        QCOMPARE(wordmark->height(), 60);
        QVERIFY(wordmark->width() > 2 * wordmark->height());
        const QImage menubar(u":/Brand/menubar.png"_s);
        QCOMPARE(menubar.size(), QSize(36, 54));
        QVERIFY(BrandMark::name == u"trelbo.mark");
    }

    void candidatesFallBackInOrder()
    {
        QTemporaryDir folder;
        const QString corrupt = folder.filePath(u"corrupt.png"_s);
        const QString good = folder.filePath(u"good.png"_s);
        QFile file(corrupt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The PNG signature with no image behind it: the file exists and looks right from its
        // first bytes, but cannot be decoded.
        file.write("\x89PNG\r\n\x1a\n not really");
        file.close();
        QVERIFY(solid({6, 4}, Qt::red).save(good));

        // The good file comes last, so both a missing and an undecodable candidate must be passed
        // over to reach it.
        const BrandImage image({folder.filePath(u"missing.png"_s), corrupt, good});
        QVERIFY(image.image());
        QCOMPARE(image.image()->size(), QSize(6, 4));
        // Loaded once: a later change of the file is not seen.
        QVERIFY(solid({9, 9}, Qt::blue).save(good));
        QCOMPARE(image.image()->size(), QSize(6, 4));

        // With no usable candidate the result is an empty optional, not a null image.
        QVERIFY(!BrandImage({corrupt, folder.filePath(u"missing.png"_s)}).image());
        // The second place is under the current directory.
        const QStringList places = BrandImage::candidatesFor(u"Brand/mark.png");
        QCOMPARE(places.first(), u":/Brand/mark.png"_s);
        QVERIFY(places.last().endsWith(u"/Resources/Brand/mark.png"));
    }

    void templatesTakeTheTint()
    {
        // An opaque disc on transparency, tinted green at twice the size in pixels.
        QImage disc(40, 40, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 40, 40));
        // Ends painting before the pixels are read, and frees the painter for begin() on the
        // canvas below.
        painter.end();
        const QColor green(0x11, 0xDF, 0x7B);
        const QImage tinted = BrandMark::tinted(disc, QSizeF(15, 15), green, 2);
        // 15 points at ratio 2 make 30 pixels, so the 40-pixel disc is scaled down as well as
        // coloured.
        QCOMPARE(tinted.size(), QSize(30, 30));
        QCOMPARE(tinted.devicePixelRatio(), 2.0);
        // The black centre comes out pure green and the corner outside the disc stays clear: the
        // template gives only its alpha, the tint gives the colour.
        QCOMPARE(pixelAt(tinted, {7.5, 7.5}), green);
        QCOMPARE(alphaAt(tinted, {0.5, 0.5}), 0);
        // The brand image as an order icon, centred in its frame.
        QImage canvas(QSize(40, 40) * 2, QImage::Format_ARGB32_Premultiplied);
        // Set before painting begins, so that the painter works in points: 40 by 40 of them on 80
        // by 80 pixels.
        canvas.setDevicePixelRatio(2);
        canvas.fill(Qt::transparent);
        painter.begin(&canvas);
        paintOrderGlyph(painter, BrandMark::name, 14, QRectF(0, 0, 40, 40), green);
        // An unknown name must paint nothing. Any white left in this corner would stretch the ink
        // bounds beyond the rectangle checked below.
        paintOrderGlyph(painter, u"no.such.symbol", 14, QRectF(0, 0, 10, 10), Qt::white);
        painter.end();
        const QRectF drawn = inkRect(canvas);
        // The 11 by 15 mark centred in 40 by 40 starts at (40 - 11) / 2 = 14.5 and (40 - 15) / 2 =
        // 12.5. The next check sets a lower bound, so a mark drawn too small fails too.
        QVERIFY(QRectF(14.5, 12.5, 11, 15).contains(drawn));
        QVERIFY(drawn.width() > 9 && drawn.height() > 13);
        QCOMPARE(orderGlyphSize(BrandMark::name, 14), QSizeF(11, 15));
        QCOMPARE(orderGlyphSize(u"shippingbox.fill", 14).height(), 14.0);
        // An unknown symbol still takes up a square of its point size, though nothing is drawn in
        // it.
        QCOMPARE(orderGlyphSize(u"no.such.symbol", 14), QSizeF(14, 14));
        QCOMPARE(orderGlyphIcon(u"shippingbox.fill", 14, Qt::white).availableSizes().size(), 2);
    }

    void wordmarkWithoutItsImageWritesTheName()
    {
        // An empty candidate list leaves no image to find. The braces matter: with parentheses
        // this would declare a function.
        const BrandImage missing(QStringList{});
        Wordmark mark(missing);
        QCOMPARE(mark.accessibleName(), AppEnvironment::current().name());
        QVERIFY(!mark.accessibleName().isEmpty());
        QCOMPARE(mark.sizeHint().height(), 20);
        const double width = inter(20, InterWeight::bold).advance(texts::productWordmark);
        QCOMPARE(mark.sizeHint().width(), int(std::ceil(width)));
        const QImage shot = mark.grab().toImage();
        // Counts only light pixels as ink, so a dark background in the grab would not pass for
        // text.
        const QRectF ink = inkRect(shot, [](QRgb p) { return qAlpha(p) > 0 && qRed(p) > 128; });
        // Ink is a little narrower than the advance, which includes the space beside the outer
        // letters, hence the 0.8.
        QVERIFY(ink.width() > width * 0.8);
        QVERIFY(ink.height() > 10 && ink.height() <= 20);

        // With its image: 20 points high, as wide as the image's aspect asks.
        Wordmark image;
        const QSize wordmark = Wordmark::source().image()->size();
        // 20.0 keeps the division in floating point; in integers the fraction would be lost before
        // ceil() could round it up.
        QCOMPARE(image.sizeHint(), QSize(int(std::ceil(20.0 * wordmark.width() / wordmark.height())), 20));
    }
};

QTEST_MAIN(Brand)
#include "tst_brand.moc"
