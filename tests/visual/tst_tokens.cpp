/*
 * Checks how the money palette is picked from the launch arguments and how the colours derived
 * from it come out. initTestCase runs before the other slots and captures one argument list for
 * the whole process, which the slots reading the current palette depend on. The table of choices
 * passes its own lists to MoneyPalette::choose instead, so one run can cover many cases.
 */
#include "platform/launch_arguments.h"
#include "visual/design_tokens.h"
#include "visual/island_tokens.h"
#include "visual/money_palette.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

class Tokens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // This run's palette is fixed at its first read, from the launch arguments.
        const char* argv[] = {"Trelbo", "--money-color", "bridge", "--money-color", "lime"};
        // The count must match the array's five entries. The option appears twice on purpose: the
        // first value, bridge, has to win.
        LaunchArguments::capture(5, argv);
    }

    void paletteChoice_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("palette");
        QTest::newRow("none") << QStringList{u"Trelbo"_s} << u"green"_s;
        QTest::newRow("lime") << QStringList{u"Trelbo"_s, u"--money-color"_s, u"lime"_s} << u"lime"_s;
        QTest::newRow("bridge among others") << QStringList{u"--settings"_s, u"--money-color"_s, u"bridge"_s, u"x"_s} << u"bridge"_s;
        QTest::newRow("letter case differs") << QStringList{u"--money-color"_s, u"Lime"_s} << u"green"_s;
        QTest::newRow("unknown name") << QStringList{u"--money-color"_s, u"teal"_s} << u"green"_s;
        // The option's value is the argument after it; with none left, the choice falls back to
        // green.
        QTest::newRow("last argument") << QStringList{u"Trelbo"_s, u"--money-color"_s} << u"green"_s;
        QTest::newRow("first occurrence counts") << QStringList{u"--money-color"_s, u"bridge"_s, u"--money-color"_s, u"lime"_s} << u"bridge"_s;
        // An unknown first value ends the search: the later lime is not tried.
        QTest::newRow("first occurrence, unknown") << QStringList{u"--money-color"_s, u"teal"_s, u"--money-color"_s, u"lime"_s} << u"green"_s;
        QTest::newRow("option spelled otherwise") << QStringList{u"--Money-Color"_s, u"lime"_s} << u"green"_s;
    }

    void paletteChoice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, palette);
        QCOMPARE(MoneyPalette::choose(arguments).name, palette);
    }

    void colourFromHex()
    {
        // The top byte of the number is ignored, so opacity comes only from the second parameter.
        QCOMPARE(colorFromHex(0xFF11DF7B), colorFromHex(0x11DF7B));
        QCOMPARE(colorFromHex(0x11DF7B), QColor(0x11, 0xDF, 0x7B));
        const QColor half = colorFromHex(0x000000, 0.5);
        // rgb() reports an opaque alpha in its top byte, so the mask leaves just the colour.
        QCOMPARE(half.rgb() & 0xFFFFFF, 0u);
        // QColor stores alpha in 16 bits, so 0.5 reads back slightly off. Rounding to 8 bits would
        // give 128 / 255, about 0.502, and fail.
        QVERIFY(std::abs(half.alphaF() - 0.5) < 1e-4);
    }

    void palettesKeepTheirLastFloodStopAsBase()
    {
        for (const MoneyPalette& palette : MoneyPalette::all())
            QCOMPARE(palette.flood.back(), palette.base);
    }

    void theRunsPaletteFollowsTheLaunchArguments()
    {
        QCOMPARE(MoneyPalette::current(), MoneyPalette::bridge());
        QCOMPARE(Tok::greenBright(), colorFromHex(0x7BEA5C));
        QCOMPARE(DS::green(), colorFromHex(0x7BEA5C));
        QCOMPARE(Tok::green(), colorFromHex(0x2E7A1E));
    }

    void windowsPalette()
    {
        const QPalette palette = DS::palette();
        QCOMPARE(palette.color(QPalette::Window), colorFromHex(0x050505));
        QCOMPARE(palette.color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), colorFromHex(0x86867F));
        QCOMPARE(palette.color(QPalette::Button), colorFromHex(0x1C1C1C));
        // Compared with the accent of this run rather than a literal, since the highlight follows
        // the chosen palette.
        QCOMPARE(palette.color(QPalette::Highlight), DS::green());
        QCOMPARE(palette.color(QPalette::HighlightedText), colorFromHex(0x04140C));
    }
};

QTEST_MAIN(Tokens)
#include "tst_tokens.moc"
