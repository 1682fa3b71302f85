#include "visual/fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "support/image_probe.h"

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

// QFontInfo gives the family the system font really resolves to, which can differ from the one it
// asks for.
QString generalFamily()
{
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

// One byte is enough, as the registrar used with these files never opens them.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The text's ink drawn at 20, 40 (points) into an image of a given resolution.
QRectF ink(const FontSpec& font, const QString& text, double dotsPerInch, double ratio = 1)
{
    // 400 by 80 points whatever the ratio; the pixels grow with it, so widths at ratio 1 and 2 can
    // be compared directly.
    QImage image(QSize(400, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Images hold their resolution in dots per metre, and an inch is 0.0254 m: 96 per inch becomes
    // 3779.
    image.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    font.draw(painter, QPointF(20, 40), text);
    painter.end();
    return inkRect(image);
}

} // namespace

class FontTests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrationWalksTheFolders()
    {
        QTemporaryDir bundled;
        QTemporaryDir extra;
        touch(bundled.filePath(u"Inter-SemiBold.OTF"_s));
        touch(bundled.filePath(u"Inter-Regular.ttf"_s));
        touch(bundled.filePath(u"README.txt"_s));
        touch(extra.filePath(u"Inter-Bold.otf"_s));
        QStringList registered;
        // Stands in for the font loader and notes the order of the calls; -1 is what
        // QFontDatabase::addApplicationFont() returns on failure.
        const auto registrar = [&](const QString& path) {
            registered.append(QFileInfo(path).fileName());
            return -1;  // nothing loads: the walk goes on regardless
        };
        FontKit::registerFonts({bundled.path(), extra.path()}, registrar, [] { return true; });
        // Within a folder the files come by name, not in the order they were made, and folders
        // keep the order given, so Bold comes last. The extension matches in either case, and the
        // text file is left out.
        QCOMPARE(registered, (QStringList{u"Inter-Regular.ttf"_s, u"Inter-SemiBold.OTF"_s, u"Inter-Bold.otf"_s}));
        QVERIFY(FontKit::interAvailable());

        // A folder that cannot be listed is skipped; the next one is still read. The probe alone
        // decides.
        registered.clear();
        FontKit::registerFonts({bundled.filePath(u"missing"_s), extra.path()}, registrar, [] { return false; });
        QCOMPARE(registered, QStringList{u"Inter-Bold.otf"_s});
        QVERIFY(!FontKit::interAvailable());
    }

    void faceNames()
    {
        QCOMPARE(rawValue(InterWeight::semibold), u"Inter-SemiBold");
        QCOMPARE(interWeightFromRawValue(u"Inter-Bold"), std::optional(InterWeight::bold));
        // The lookup is case-sensitive: a small b in Semibold finds no weight.
        QCOMPARE(interWeightFromRawValue(u"Inter-Semibold"), std::nullopt);
        QCOMPARE(system(InterWeight::medium), QFont::Medium);
    }

    void withoutInterTheSystemFamilyStandsIn()
    {
        // Taken before the fonts are registered anew, to show at the end that the monospaced face
        // does not depend on Inter.
        const FontSpec monoBefore = mono(13, QFont::Medium);
        FontKit::registerFonts({}, [](const QString&) { return -1; }, [] { return false; });
        const FontSpec body = inter(13, InterWeight::medium);
        QCOMPARE(body.family(), generalFamily());
        QCOMPARE(body.size(), 13.0);
        QCOMPARE(body.weight(), 500);
        QCOMPARE(QFontInfo(body.font()).pixelSize(), 13);
        // The request for equal digit widths is kept even when the system family stands in.
        QVERIFY(inter(12, InterWeight::regular, true).tabular());
        QCOMPARE(mono(13, QFont::Medium), monoBefore);
    }

    void bundledInterRegisters()
    {
        // Needed here because the test before left Inter marked as unavailable.
        FontKit::registerFonts();
        QVERIFY(FontKit::interAvailable());
        // QFontInfo describes the font actually matched, so a Medium face that failed to load
        // would show up as another family or style.
        const QFontInfo info(inter(13, InterWeight::medium).font());
        QCOMPARE(info.family(), u"Inter"_s);
        QCOMPARE(info.styleName(), u"Medium"_s);
        QCOMPARE(info.pixelSize(), 13);
        // The monospaced face is never Inter.
        QVERIFY(mono(13, QFont::Medium).family() != u"Inter"_s);
    }

    void halfSizesMeasureAtTheirSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::newRow("12.5") << 12.5;
        QTest::newRow("10.5") << 10.5;
        QTest::newRow("9.5") << 9.5;
    }

    void halfSizesMeasureAtTheirSize()
    {
        QFETCH(double, size);
        FontKit::registerFonts();
        const QString text = u"Sample order · View all"_s;
        const double whole = inter(12, InterWeight::regular).advance(text);
        const double half = inter(size, InterWeight::regular).advance(text);
        // Widths must grow in proportion to the size, within one percent. At 12.5 the ratio should
        // be 1.042; a size rounded to 12 or 13 would give 1.0 or 1.083 and fail.
        QVERIFY(std::abs(half / whole - size / 12) < 0.01 * size / 12);
        // The ink follows the measure at every ratio.
        for (const double ratio : {1.0, 2.0}) {
            const QRectF drawn = ink(inter(size, InterWeight::regular), text, 96, ratio);
            // Two points of slack, since ink leaves out the space at both ends of the text and
            // gains soft edges.
            QVERIFY2(std::abs(drawn.width() - half) < 2, qPrintable(u"%1 vs %2"_s.arg(drawn.width()).arg(half)));
        }
    }

    void sizesIgnoreTheScreensDotsPerInch()
    {
        FontKit::registerFonts();
        const FontSpec font = inter(14, InterWeight::regular);
        // A size tied to physical inches would come out half as wide again at 144 as at 96.
        QCOMPARE(ink(font, u"Orders today"_s, 96).width(), ink(font, u"Orders today"_s, 144).width());
    }

    void tabularDigitsShareOneWidth()
    {
        FontKit::registerFonts();
        const FontSpec proportional = inter(12, InterWeight::regular);
        const FontSpec tabular = inter(12, InterWeight::regular, true);
        // Inter's own digits differ, which is why the layout is ours.
        QVERIFY(proportional.advance(u"1111") < proportional.advance(u"0000"));
        QCOMPARE(tabular.advance(u"1111"), tabular.advance(u"0000"));
        // Both have four digits and one colon, so they match even if the colon keeps a width of
        // its own.
        QCOMPARE(tabular.advance(u"12:41"), tabular.advance(u"10:00"));
        // Drawing follows the cells: the last digit ends in the same place.
        const QRectF ones = ink(tabular, u"1111 PM"_s, 96);
        const QRectF zeros = ink(tabular, u"0000 PM"_s, 96);
        // Both texts end in the same M, so their right edges differ only if the digits before it
        // took up different widths.
        QVERIFY(std::abs(ones.right() - zeros.right()) < 1);
    }

    void elisionEndsWithAnEllipsis()
    {
        FontKit::registerFonts();
        const FontSpec font = inter(13, InterWeight::medium);
        const QString title = u"Hand-thrown stoneware mug, speckled glaze"_s;
        const QString cut = font.elided(title, 120);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        // The limit covers the ellipsis too, not just the letters kept.
        QVERIFY(font.advance(cut) <= 120);
        // chopped(1) takes off the ellipsis, a single UTF-16 unit; what remains must be the
        // untouched start of the title.
        QVERIFY(title.startsWith(cut.chopped(1)));
        QCOMPARE(font.elided(u"Mug"_s, 120), u"Mug"_s);
        // Never half a character: an emoji stays whole or goes.
        const QString emoji = u"🧁🧁🧁🧁🧁🧁🧁🧁🧁🧁"_s;
        const QString shortened = font.elided(emoji, 40);
        // This emoji takes two UTF-16 units, a surrogate pair. Three whole ones leave 6 units once
        // the ellipsis is off; an odd count would mean one was cut in half.
        QVERIFY(shortened.chopped(1).size() % 2 == 0);
    }
};

QTEST_MAIN(FontTests)
#include "tst_fonts.moc"
