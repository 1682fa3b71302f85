#include "island/animated_value.h"
#include "island/animation_driver.h"
#include "island/presence.h"
#include "island/rolling_text.h"
#include "visual/fonts.h"
#include "visual/island_tokens.h"

#include <QApplication>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const Transition hover = Transition::spring(0.38, 0);

// The glyphs shown at `time` by slot text, in order.
QStringList shown(const RollingText& text, double time)
{
    QStringList glyphs;
    for (const RollingText::Glyph& g : text.frameAt(time))
        glyphs.append(g.text);
    return glyphs;
}

} // namespace

// The island's animation kit: values on springs and curves, presence, rolling text, the driver.
class IslandMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FontKit::registerFonts(); }

    // A spring turning to a new target keeps its value and velocity; it lands exactly once close
    // enough, and an opacity closer than a length.
    void springTurnsAndLands()
    {
        AnimatedValue width(372);
        width.moveTo(540, 0, hover);
        double t = 0;
        double last = 372;
        for (int i = 0; i < 6; ++i) {
            t += 1.0 / 60;
            width.advance(1.0 / 60, t);
            QVERIFY(width.value(t) > last);
            last = width.value(t);
        }
        width.moveTo(372, t, hover);
        QCOMPARE(width.value(t), last);
        t += 1.0 / 60;
        width.advance(1.0 / 60, t);
        QVERIFY(width.value(t) > last);  // still carried outwards
        while (width.advance(1.0 / 60, t += 1.0 / 60)) {
        }
        QCOMPARE(width.value(t), 372.0);
        QVERIFY(!width.moving(t));
        QVERIFY(t < 1.5);

        AnimatedValue opacity(0, 0.001);
        opacity.moveTo(1, 0, hover);
        SpringValue loose{0, 0, 1};
        double u = 0;
        while (opacity.advance(1.0 / 60, u += 1.0 / 60))
            loose.step(1.0 / 60, 0.38, 0, 0.01);
        QCOMPARE(opacity.value(u), 1.0);
        QVERIFY(loose.settled());  // the coarser epsilon lands earlier
    }

    // A curve reaches its target at its duration; a new target starts from the value shown.
    void curveRetargetsFromWhatShows()
    {
        const TimingCurve easeOut{0.2, 0, 0, 0.58, 1};
        AnimatedValue v(0);
        v.moveTo(100, 1, Transition::along(easeOut));
        QVERIFY(v.value(1.1) > 50 && v.value(1.1) < 100);
        QCOMPARE(v.value(1.2), 100.0);
        const double mid = v.value(1.1);
        v.moveTo(0, 1.1, Transition::along(easeOut));
        QCOMPARE(v.value(1.1), mid);
        QVERIFY(v.moving(1.2));
        QVERIFY(!v.advance(0, 1.3));
        QCOMPARE(v.value(1.3), 0.0);
        // From a spring to a curve and back, without a jump.
        v.moveTo(50, 2, hover);
        v.advance(0.05, 2.05);
        const double sprung = v.value(2.05);
        v.moveTo(0, 2.05, Transition::along(easeOut));
        QCOMPARE(v.value(2.05), sprung);
        v.set(7);
        QVERIFY(!v.moving(3));
        QCOMPARE(v.value(3), 7.0);
    }

    void presenceFadesOutBeforeLeaving()
    {
        Presence p;
        p.set(true, 0, hover);
        QVERIFY(p.present() && p.visible(0));
        QCOMPARE(p.opacity(0), 0.0);
        double t = 0;
        while (p.advance(1.0 / 60, t += 1.0 / 60)) {
        }
        QCOMPARE(p.opacity(t), 1.0);
        p.set(false, t, Transition::along({0.2, 0, 0, 0.58, 1}));
        QVERIFY(!p.present());
        QVERIFY(p.visible(t + 0.1));
        QVERIFY(p.opacity(t + 0.1) > 0 && p.opacity(t + 0.1) < 1);
        QVERIFY(!p.visible(t + 0.2));
        p.set(true, t, Transition::immediate());
        QCOMPARE(p.opacity(t), 1.0);
    }

    // Only slots whose character changed roll; the rest slide to their new places.
    void rollingTextRollsChangedSlotsOnly_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<QString>("steady");  // the slots that neither leave nor come in, by index
        QTest::addColumn<QString>("rising");  // the slots that come in rolling, by index
        QTest::addColumn<QString>("fading");  // the slots that come in fading only, by index
        QTest::newRow("one digit") << u"1,204"_s << u"1,254"_s << false << u"0124"_s << u"3"_s << QString();
        QTest::newRow("longer: slots added at the end") << u"€12"_s << u"€12.3k"_s << false << u"012"_s << u"4"_s << u"35"_s;
        QTest::newRow("a currency sign fades") << u"$12"_s << u"€12"_s << false << u"12"_s << QString() << u"0"_s;
        QTest::newRow("reduced: every slot fades") << u"1,204"_s << u"1,254"_s << true << u"0124"_s << QString() << u"3"_s;
    }

    void rollingTextRollsChangedSlotsOnly()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, reduced);
        QFETCH(QString, steady);
        QFETCH(QString, rising);
        QFETCH(QString, fading);
        const FontSpec font = Fonts::amount();
        RollingText text;
        text.set(from, font);
        text.roll(to, font, 10, reduced);
        const double mid = 10.05;
        QStringList steadySlots, risingSlots, fadingSlots;
        const std::vector<RollingText::Glyph> frame = text.frameAt(mid);
        for (qsizetype i = 0; i < to.size(); ++i) {
            const QString c = to.mid(i, 1);
            const double x = font.advance(QStringView(to).left(i));
            for (const RollingText::Glyph& g : frame) {
                if (g.text != c)
                    continue;
                if (g.alpha == 1 && g.dy == 0 && std::abs(g.x - x) < 3)
                    steadySlots.append(QString::number(i));
                else if (g.alpha < 1 && g.dy > 0 && g.dy < RollingText::rise)
                    risingSlots.append(QString::number(i));
                else if (g.alpha < 1 && g.dy == 0)
                    fadingSlots.append(QString::number(i));
            }
        }
        steadySlots.removeDuplicates();
        QCOMPARE(steadySlots.join(QString()), steady);
        QCOMPARE(risingSlots.join(QString()), rising);
        QCOMPARE(fadingSlots.join(QString()), fading);
        // What leaves rises out (or only fades); all of it is gone when the roll ends.
        for (const RollingText::Glyph& g : frame)
            QVERIFY(g.dy <= 0 || g.alpha < 1);
        const double end = 10 + (reduced ? 0.2 : 0.26);
        QVERIFY(text.moving(end - 0.01));
        QVERIFY(!text.moving(end));
        QCOMPARE(shown(text, end).join(QString()), to);
        QCOMPARE(text.widthAt(end), font.advance(to));
        text.settle(end);
        QCOMPARE(text.frameAt(end).size(), std::size_t(to.size()));
    }

    // A new text in the middle of a roll starts from what shows then.
    void rollingTextTurnsMidway()
    {
        const FontSpec font = Fonts::amount();
        RollingText text;
        text.set(u"10"_s, font);
        text.roll(u"20"_s, font, 0, false);
        const std::vector<RollingText::Glyph> before = text.frameAt(0.02);
        text.roll(u"30"_s, font, 0.02, false);
        const std::vector<RollingText::Glyph> after = text.frameAt(0.02);
        for (const RollingText::Glyph& g : before)
            QVERIFY(std::find(after.cbegin(), after.cend(), g) != after.cend());
        QCOMPARE(shown(text, 0.3).join(QString()), u"30"_s);
    }

    // Frames run only while something moves, each at most 0.1 s after the last.
    void driverRunsWhileSomethingMoves()
    {
        double clock = 100;
        AnimationDriver driver([&] { return clock; });
        int moving = 2;
        QList<double> steps;
        driver.setFrame([&](double step) {
            steps.append(step);
            return --moving > 0;
        });
        QVERIFY(!driver.running());
        clock += 5;
        driver.wake();
        QVERIFY(driver.running());
        clock += 0.016;
        driver.tick();
        QVERIFY(driver.running());
        clock += 10;
        driver.tick();
        QVERIFY(!driver.running());
        QCOMPARE(steps.size(), 2);
        QVERIFY(std::abs(steps[0] - 0.016) < 1e-9);
        QCOMPARE(steps[1], AnimationDriver::maximumStep);
        QVERIFY(std::abs(driver.time() - 0.116) < 1e-9);
        QCOMPARE(AnimationDriver::interval, 16);
    }
};

QTEST_MAIN(IslandMotion)
#include "tst_island_motion.moc"
