/*
 * Checks the shared controls in three ways: the style values they compute, the pixels they paint
 * and what they report to assistive technology. Pixel tests lay a widget out off screen with
 * layOut, render it with widgetImage over the page ground and then sample points or measure ink.
 * Positions are in points, and many of these tests run at ratios 1 and 2 to show that the result
 * does not depend on the screen scale. Expected colours for translucent paint come from over and
 * are compared with near, which forgives rounding.
 */
#include "app/controls/eyebrow.h"
#include "app/controls/heading_label.h"
#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/section_title.h"
#include "app/controls/spinner.h"
#include "app/controls/status_pill.h"
#include "app/controls/step_indicator.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "support/widget_image.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

using Kind = TrelboButton::Kind;
// Test data columns carry values through Qt's meta-type system, which these declarations make the
// types known to.
Q_DECLARE_METATYPE(TrelboButtonStyle)
Q_DECLARE_METATYPE(StepVisual)
Q_DECLARE_METATYPE(Notice::Kind)

namespace {

// `color` at `opacity` over an opaque ground.
QColor over(const QColor& color, double opacity, const QColor& ground)
{
    // The colour's own alpha and the extra opacity multiply, and the ground fills the rest. For an
    // opaque colour at 0.85, a channel of 1.0 over 0.2 gives 0.85 + 0.03 = 0.88. The result is
    // opaque, like a rendered pixel.
    const double a = color.alphaF() * opacity;
    return QColor::fromRgbF(float(color.redF() * a + ground.redF() * (1 - a)),
                            float(color.greenF() * a + ground.greenF() * (1 - a)),
                            float(color.blueF() * a + ground.blueF() * (1 - a)));
}

// The tolerance holds for each channel separately, in steps of 0 to 255, and alpha is not
// compared. Negated with a larger tolerance, this asks for a clearly visible difference in at
// least one channel.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The text includes alpha as #AARRGGBB. Comparing it rather than the colours works at 8 bits a
// channel, so tiny differences in a fractional alpha do not count, and a failure prints readable
// values.
QString describe(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// A widget laid out at its size hint (or at `width`, its height following), shown off screen.
void layOut(QWidget& widget, int width = 0)
{
    // The attribute has to be set before show. Showing comes before measuring so that the widget
    // is polished when its size hint is read, and activating the layout places the children at
    // once, without waiting for the event loop.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    const int w = width > 0 ? width : widget.sizeHint().width();
    widget.resize(w, widget.hasHeightForWidth() ? widget.heightForWidth(w) : widget.sizeHint().height());
    if (widget.layout())
        widget.layout()->activate();
}

// Each test using these rows fetches "ratio" and passes it to widgetImage.
void addRatios()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("ratio 1") << 1.0;
    QTest::newRow("ratio 2") << 2.0;
}

} // namespace

class Controls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row.
    void init() { test::failOnPaintingWarnings(); }

    // Runs once, before the first test. Text measured earlier could use a fallback font and give
    // other widths.
    void initTestCase()
    {
        FontKit::registerFonts();
    }

    void buttonStyles_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<TrelboButtonStyle>("expected");
        // The quiet kind is expected to have a fully transparent fill, and the destructive one red
        // at 14 percent alpha.
        QColor clear(Qt::transparent);
        QColor faintRed = DS::red();
        faintRed.setAlphaF(0.14f);
        QTest::newRow("primary") << Kind::primary << TrelboButtonStyle{DS::onGreen(), DS::green(), 16, InterWeight::bold, {}};
        QTest::newRow("next") << Kind::next << TrelboButtonStyle{DS::onGreen(), DS::green(), 16, InterWeight::bold, u"arrow.right"};
        QTest::newRow("secondary") << Kind::secondary << TrelboButtonStyle{DS::text(), DS::surface2(), 16, InterWeight::semibold, {}};
        QTest::newRow("destructive") << Kind::destructive << TrelboButtonStyle{DS::red(), faintRed, 16, InterWeight::semibold, {}};
        QTest::newRow("quiet") << Kind::quiet << TrelboButtonStyle{DS::text2(), clear, 4, InterWeight::semibold, {}};
        QTest::newRow("chip") << Kind::chip << TrelboButtonStyle{DS::text(), DS::surface2(), 16, InterWeight::semibold, {}};
    }

    void buttonStyles()
    {
        QFETCH(Kind, kind);
        QFETCH(TrelboButtonStyle, expected);
        const TrelboButtonStyle style = styleFor(kind);
        // Fields are compared one by one so that a failure names the one that differs. The fill
        // goes through describe because it can be translucent.
        QCOMPARE(style.text, expected.text);
        QCOMPARE(describe(style.fill), describe(expected.fill));
        QCOMPARE(style.horizontalPadding, expected.horizontalPadding);
        QCOMPARE(style.weight, expected.weight);
        QCOMPARE(style.trailingSymbol.toString(), expected.trailingSymbol.toString());
    }

    void aSelectedChipLooksPrimary()
    {
        // Whole styles are compared here, so a field added to the equality of TrelboButtonStyle is
        // covered as well.
        QVERIFY(styleFor(chip(true)) == styleFor(Kind::primary));
        QVERIFY(styleFor(chip(false)) == styleFor(Kind::chip));
        // The switch redraws: fill and title colour follow.
        TrelboButton button(u"€129"_s, chip(false));
        layOut(button);
        // Six points from the left lies inside the 16-point padding, so the sample hits the fill
        // and never the title. Both kinds have that padding, so the point stays good after the
        // switch.
        const QPointF inPadding(6, button.height() / 2.0);
        QVERIFY(near(pixelAt(widgetImage(button, 1, DS::bg()), inPadding), DS::surface2()));
        button.setKind(chip(true));
        QVERIFY(near(pixelAt(widgetImage(button, 1, DS::bg()), inPadding), DS::green()));
    }

    void disabledPrimaryIsGreenAt40PercentAndNeverScales_data()
    {
        addRatios();
    }

    void disabledPrimaryIsGreenAt40PercentAndNeverScales()
    {
        QFETCH(double, ratio);
        TrelboButton button(u"Play test alert"_s, Kind::primary);
        layOut(button);
        // The first point is well inside the fill even when the button shrinks. The second is 1.5
        // points from the left side, where a small shrink already shows.
        const QPointF inPadding(8, button.height() / 2.0);
        const QPointF edge(1.5, button.height() / 2.0);

        // Pressing an enabled button fades and shrinks it: its left edge pulls in.
        const QImage normal = widgetImage(button, ratio, DS::bg());
        button.setDown(true);
        const QImage pressed = widgetImage(button, ratio, DS::bg());
        QVERIFY(near(pixelAt(normal, inPadding), DS::green()));
        // At 0.85 opacity the fill mixes with 15 percent of the ground.
        QVERIFY(near(pixelAt(pressed, inPadding), over(DS::green(), 0.85, DS::bg())));
        QVERIFY(!near(pixelAt(pressed, edge), pixelAt(normal, edge), 8));

        // The button is released before it is disabled, so the disabled image starts from the
        // normal state.
        button.setDown(false);
        button.setEnabled(false);
        const QImage disabled = widgetImage(button, ratio, DS::bg());
        QVERIFY2(near(pixelAt(disabled, inPadding), over(DS::green(), 0.4, DS::bg())),
                 qPrintable(describe(pixelAt(disabled, inPadding))));
        // setDown works on a disabled button too, so the pressed state really is set. The image
        // must still match exactly, with no tolerance.
        button.setDown(true);
        QCOMPARE(widgetImage(button, ratio, DS::bg()), disabled);
    }

    void aQuietButtonHasNoFill_data()
    {
        addRatios();
    }

    void aQuietButtonHasNoFill()
    {
        QFETCH(double, ratio);
        TrelboButton quiet(u"Not now"_s, Kind::quiet);
        TrelboButton secondary(u"Not now"_s, Kind::secondary);
        layOut(quiet);
        layOut(secondary);
        // Title and weight are the same, so only the padding differs: 16 - 4 = 12 points on each
        // side, 24 in all.
        QCOMPARE(quiet.width(), secondary.width() - 24);
        const QImage image = widgetImage(quiet, ratio, DS::bg());
        // Nothing but the title: ink starts after the 4-point padding and every other pixel is ground.
        const QRectF ink = inkRect(image, [](QRgb p) { return QColor::fromRgb(p) != DS::bg(); });
        // The range leaves up to two points for the blank space a font puts before its first
        // letter. The same limits hold at both ratios because the ink is measured in points.
        QVERIFY2(ink.left() >= 4 && ink.left() < 6, qPrintable(QString::number(ink.left())));
        QCOMPARE(pixelAt(image, {2, quiet.height() / 2.0}), DS::bg());
        QCOMPARE(pixelAt(image, {quiet.width() / 2.0, 2}), DS::bg());
    }

    void aNoticeInProgressShowsTheSpinner_data()
    {
        QTest::addColumn<Notice::Kind>("kind");
        QTest::addColumn<double>("ratio");
        // Four kinds at two ratios make eight rows. The suffix keeps their names distinct.
        for (const double ratio : {1.0, 2.0}) {
            const QByteArray suffix = ratio == 1 ? " @1" : " @2";
            QTest::newRow("info" + suffix) << Notice::Kind::info << ratio;
            QTest::newRow("success" + suffix) << Notice::Kind::success << ratio;
            QTest::newRow("warning" + suffix) << Notice::Kind::warning << ratio;
            QTest::newRow("error" + suffix) << Notice::Kind::error << ratio;
        }
    }

    void aNoticeInProgressShowsTheSpinner()
    {
        QFETCH(Notice::Kind, kind);
        QFETCH(double, ratio);
        Notice notice(kind, u"Checking the connection"_s, u"This takes a moment."_s, true);
        layOut(notice, 360);
        // The kind's background may be translucent, so the expected pixel is that colour blended
        // with the page ground.
        const QColor background = over(Notice::lookFor(kind).background, 1, DS::bg());
        const QRect slot = notice.iconSlot();
        QCOMPARE(slot.size(), QSize(16, 16));
        QVERIFY(notice.spinner()->isAnimating());

        // The spinner's spokes ring the slot around an empty middle.
        const QImage busy = widgetImage(notice, ratio, DS::bg());
        // The slot is 16 points square, so its middle is 8 points from each side and the samples
        // 5.5 above and below fall on the ring. The lower one needs less contrast, which allows
        // for a fainter spoke.
        const QPointF middle = QRectF(slot).center();
        QVERIFY(near(pixelAt(busy, middle), background));
        QVERIFY(!near(pixelAt(busy, middle - QPointF(0, 5.5)), background, 20));
        QVERIFY(!near(pixelAt(busy, middle + QPointF(0, 5.5)), background, 10));

        // Done, the kind's symbol takes the slot back and the spinner stops.
        notice.setInProgress(false);
        QVERIFY(!notice.spinner()->isAnimating());
        // The slot must not move when the spinner gives way to the symbol, or the text beside it
        // would jump. The crops below also rely on both images using the same rectangle.
        QCOMPARE(notice.iconSlot(), slot);
        const QImage done = widgetImage(notice, ratio, DS::bg());
        // Image copies take pixels, so the slot is scaled by the ratio: at ratio 2 the 16-point
        // square becomes 32 by 32 pixels.
        QVERIFY(done.copy(QRectF(QRectF(slot).topLeft() * ratio, QSizeF(slot.size()) * ratio).toRect())
                != busy.copy(QRectF(QRectF(slot).topLeft() * ratio, QSizeF(slot.size()) * ratio).toRect()));
    }

    void aSpinnerTicksOnlyWhileShown()
    {
        // Creating a spinner is not enough to start it; this one is never shown.
        Spinner alone;
        QVERIFY(!alone.isAnimating());

        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        auto* busy = new Notice(Notice::Kind::info, u"Checking"_s, std::nullopt, true);
        auto* idle = new Notice(Notice::Kind::info, u"Idle"_s);
        layout->addWidget(busy);
        layout->addWidget(idle);
        // The notice is already in progress, but its window is still hidden. Both conditions must
        // hold before the spinner runs.
        QVERIFY(!busy->spinner()->isAnimating());
        window.show();
        QVERIFY(busy->spinner()->isAnimating());
        QVERIFY(!idle->spinner()->isAnimating());
        // A closed window leaves nothing ticking.
        window.close();
        QVERIFY(!busy->spinner()->isAnimating());
        window.show();
        QVERIFY(busy->spinner()->isAnimating());
        window.hide();
        QVERIFY(!busy->spinner()->isAnimating());
    }

    void stepVisuals_data()
    {
        QTest::addColumn<std::optional<int>>("current");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QList<StepVisual>>("steps");
        // Finished steps are expected to have a circle of green at 12 percent alpha.
        QColor faintGreen = DS::green();
        faintGreen.setAlphaF(0.12f);
        const StepVisual pending{DS::surface2(), false, DS::text3(), DS::text3()};
        const StepVisual now{DS::green(), false, DS::onGreen(), DS::text()};
        const StepVisual done{faintGreen, true, DS::green(), DS::text2()};
        // The current step counts from 0 while the label counts from 1, so a value of 1 reads
        // "step 2 of 3". No value means setup has not reached a step.
        QTest::newRow("none") << std::optional<int>() << u"Setup has 3 steps"_s << QList{pending, pending, pending};
        QTest::newRow("0") << std::optional(0) << u"Setup step 1 of 3, Sign in"_s << QList{now, pending, pending};
        QTest::newRow("1") << std::optional(1) << u"Setup step 2 of 3, Connect"_s << QList{done, now, pending};
        QTest::newRow("2") << std::optional(2) << u"Setup step 3 of 3, Live"_s << QList{done, done, now};
        QTest::newRow("3") << std::optional(3) << u"All setup steps done"_s << QList{done, done, done};
        // Any index past the last step counts as finished, so 7 looks the same as 3.
        QTest::newRow("7") << std::optional(7) << u"All setup steps done"_s << QList{done, done, done};
        QTest::newRow("-1: as none") << std::optional(-1) << u"Setup has 3 steps"_s << QList{pending, pending, pending};
    }

    void stepVisuals()
    {
        QFETCH(std::optional<int>, current);
        QFETCH(QString, label);
        QFETCH(QList<StepVisual>, steps);
        QCOMPARE(stepLabel(current), label);
        // Steps before the current one are done, those after it pending. With current 1, step 0
        // has a check, step 1 is solid green and step 2 is grey.
        for (int i = 0; i < 3; ++i) {
            const StepVisual look = stepVisual(i, current);
            QCOMPARE(describe(look.circle), describe(steps[i].circle));
            QCOMPARE(look.check, steps[i].check);
            QCOMPARE(look.glyph, steps[i].glyph);
            QCOMPARE(look.name, steps[i].name);
        }
        // The widget must announce the same text that stepLabel computes, including for values out
        // of range.
        StepIndicator indicator(current);
        QCOMPARE(indicator.accessibleName(), label);
    }

    void aLongPageTitleWrapsWhileTheTrailingWidgetKeepsItsWidth_data()
    {
        addRatios();
    }

    void aLongPageTitleWrapsWhileTheTrailingWidgetKeepsItsWidth()
    {
        QFETCH(double, ratio);
        auto* trailing = new TrelboButton(u"Play test"_s, Kind::secondary);
        PageHeader header(u"A page title long enough to need three lines here"_s, u"Its detail."_s, trailing);
        // At 360 points the title cannot fit beside the button on one line, and the header's
        // height follows from that width.
        layOut(header, 360);

        const int oneLine = QFontMetrics(header.title()->font()).lineSpacing();
        // The button is neither stretched nor squeezed; the title alone gives way.
        QCOMPARE(trailing->size(), trailing->sizeHint());
        QVERIFY(header.title()->geometry().right() < trailing->geometry().left());
        QVERIFY2(header.title()->height() >= 2 * oneLine, qPrintable(QString::number(header.title()->height())));
        QVERIFY(header.detail()->geometry().top() >= header.title()->geometry().bottom());

        // The title's ink spans its lines; none of it runs under the trailing button.
        const QImage image = widgetImage(header, ratio, DS::bg());
        // The crop ends at the button's left side and at the top of the detail, so neither adds
        // ink. Only light pixels count, which leaves out the dark ground and the faint edges of
        // letters.
        const QRectF titleInk = inkRect(image.copy(QRectF(QPointF(0, 0), QSizeF(trailing->x(), header.detail()->y()) * ratio).toRect()),
                                        [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200; });
        // The ink of a single line is lower than its line spacing, so 1.5 spacings can be reached
        // only when a second line is painted.
        QVERIFY(titleInk.height() >= 1.5 * oneLine);
    }

    void headingsReadAsHeadingsAndCompoundsAsOneElement()
    {
        PageHeader header(u"General"_s, u"Startup and updates."_s);
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(header.title());
        QVERIFY(title);
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), u"General"_s);
        SectionTitle section(u"Launch at login"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(&section)->role(), QAccessible::Heading);

        StatusPill pill(StatusPill::Kind::live, u"Live"_s);
        Notice notice(Notice::Kind::warning, u"Trelbo Staging is using the notch"_s, u"Quit it to show this one."_s, true);
        StepIndicator steps(1);
        // Each of these is built from several parts but must be read as one element. The notice
        // joins title and detail with a comma, and being in progress it also has a spinner that
        // must not appear as a child.
        const std::pair<QWidget*, QString> elements[] = {
            {&pill, u"Live"_s},
            {&notice, u"Trelbo Staging is using the notch, Quit it to show this one."_s},
            {&steps, u"Setup step 2 of 3, Connect"_s},
        };
        for (const auto& [widget, name] : elements) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(element);
            QCOMPARE(element->text(QAccessible::Name), name);
            QCOMPARE(element->childCount(), 0);
        }
    }

    void eyebrowsAreUpperCase()
    {
        // The umlaut shows that letters outside ASCII are raised too. Plain text format keeps a
        // title with angle brackets from being read as markup.
        Eyebrow eyebrow(u"Preview · ünd"_s);
        QCOMPARE(eyebrow.text(), u"PREVIEW · ÜND"_s);
        QCOMPARE(eyebrow.textFormat(), Qt::PlainText);
    }
};

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(Controls)
#include "tst_controls.moc"
