/*
 * Checks confetti pieces from creation through motion to storage. A burst is built from a width
 * and a palette and must be repeatable, so exact positions and velocities can be pinned. One piece
 * is then sampled at chosen times to check its fade, drag and fall, while a sweep over the whole
 * burst checks the flip. Finally the pieces go through JSON text and back, and damaged objects
 * must be refused with the offending key. Each test builds its own burst, so no state passes
 * between them.
 */
#include "arrival/timeline/celebration_particle.h"
#include "service/strict_json.h"
#include "visual/money_palette.h"

#include <QJsonArray>
#include <QTest>
#include <cmath>
#include <limits>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// NaN compares false with every number, so a plain "t is before the delay" check would let it
// through; sampling needs to handle it separately.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The tolerance is absolute and inclusive. A NaN on either side makes the comparison false, so a
// broken calculation fails the test.
bool near(double actual, double expected, double tolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name without that ending.
class CelebrationParticleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void burstIsFixed()
    {
        const auto first = CelebrationParticle::burst(404);
        QCOMPARE(first.size(), std::size_t(CelebrationParticle::count));
        QVERIFY(first == CelebrationParticle::burst(404));
        // Leaving out the palette must give the same burst as passing the current one.
        QVERIFY(first == CelebrationParticle::burst(404, MoneyPalette::current()));

        // The sequence starts from its seed: 7 × 16807 = 117649 is the first draw's state.
        const CelebrationParticle& p0 = first[0];
        // These pinned values depend on the seed and on how the draws are used, so changing either
        // moves them. Piece 0 starts on the left, within 30 points outside the half span of 178.
        QVERIFY(near(p0.x, -186.677118, 1e-6));
        QVERIFY(near(p0.y, 26.105509, 1e-6));
        QVERIFY(near(p0.vx, -175.658756, 1e-6));
        QVERIFY(near(p0.vy, -180.227187, 1e-6));
        QVERIFY(p0.dot);
        QVERIFY(near(p0.delay, 0.049005, 1e-6));
        QVERIFY(near(p0.life, 1.171002, 1e-6));
        const CelebrationParticle& p1 = first[1];
        QVERIFY(near(p1.x, 198.941371, 1e-6));
        QVERIFY(near(p1.vx, 274.272021, 1e-6));
        QVERIFY(!p1.dot);
    }

    void piecesLeaveBothSides_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("halfSpan");
        // The half spans fit the larger of 160 and width / 2 − 24: 313 gives 132.5 and is raised
        // to 160, 368 gives exactly 160, and 404 gives 178.
        QTest::newRow("split's idle island") << 313.0 << 160.0;
        QTest::newRow("368") << 368.0 << 160.0;
        QTest::newRow("404") << 404.0 << 178.0;
        QTest::newRow("ticker") << 520.0 << 236.0;
    }

    void piecesLeaveBothSides()
    {
        QFETCH(double, width);
        QFETCH(double, halfSpan);
        const auto pieces = CelebrationParticle::burst(width, MoneyPalette::green());
        double nearest = inf;
        int dots = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const CelebrationParticle& p = pieces[i];
            // Even pieces go left and odd ones right. Multiplying by the side folds both onto
            // positive numbers, so −186.68 becomes 186.68 and one range serves both; a velocity
            // pointing inwards would turn negative and fail.
            const double side = i % 2 == 0 ? -1 : 1;
            QVERIFY(p.x * side >= halfSpan && p.x * side < halfSpan + 30);
            QVERIFY(p.vx * side >= 110 && p.vx * side <= 520);
            QVERIFY(p.vy >= -260 && p.vy <= 60);
            QVERIFY(p.y >= 24 && p.y < 34);
            QVERIFY(p.delay >= 0 && p.delay < 0.06);
            QVERIFY(p.life >= 1.05 && p.life < 1.55);
            QCOMPARE(p.dot, i % 4 == 0);
            dots += p.dot ? 1 : 0;
            nearest = std::min(nearest, std::fabs(p.x));
        }
        QCOMPARE(dots, 12);
        QVERIFY(nearest >= halfSpan && nearest < halfSpan + 30);
    }

    void colorsCycle()
    {
        const MoneyPalette& lime = MoneyPalette::lime();
        // Bright and white each fill two of the six slots. Piece 7, for example, takes slot 1, the
        // mid colour.
        const std::array<quint32, 6> cycle{lime.bright, lime.mid, 0xFFFFFF, lime.confetti,
                                           lime.bright, 0xFFFFFF};
        const auto pieces = CelebrationParticle::burst(404, lime);
        for (std::size_t i = 0; i < pieces.size(); ++i)
            QCOMPARE(pieces[i].color, cycle[i % 6]);
    }

    void sampleFollowsThePiece()
    {
        const auto pieces = CelebrationParticle::burst(404, MoneyPalette::green());
        const CelebrationParticle& p = pieces[1];
        // The delay must be clearly above zero, or the times 0 and half the delay below would not
        // fall before the start.
        QVERIFY(p.delay > 0.01);

        // Before its delay, and for a time that is not finite, the piece rests at its start.
        for (double t : {-1.0, 0.0, p.delay / 2, notANumber, inf, -inf}) {
            const ParticleSample at = p.sample(t);
            QCOMPARE(at.x, p.x);
            QCOMPARE(at.y, p.y);
            QCOMPARE(at.rotation, p.rotation);
            // The flip is the absolute cosine of the angle, held at 0.15 or more so that a piece
            // seen edge-on keeps some thickness.
            QCOMPARE(at.flip, std::max(std::fabs(std::cos(p.flip)), 0.15));
            QCOMPARE(at.opacity, 0.0);
        }

        // Fade in over 6 % of the life, full until 62 %, out over the last 38 %.
        QCOMPARE(p.sample(p.delay).opacity, 0.0);
        QVERIFY(near(p.sample(p.delay + 0.03 * p.life).opacity, 0.5, 1e-9));
        QVERIFY(near(p.sample(p.delay + 0.06 * p.life).opacity, 1, 1e-9));
        QCOMPARE(p.sample(p.delay + 0.4 * p.life).opacity, 1.0);
        // Halfway through the fade out: (1 − 0.81) / 0.38 = 0.5.
        QVERIFY(near(p.sample(p.delay + 0.81 * p.life).opacity, 0.5, 1e-9));
        QCOMPARE(p.sample(p.delay + p.life + 0.01).opacity, 0.0);

        // It leaves at its start velocity, drifts to a stop sideways under the drag and falls at
        // the terminal speed of 560 pt/s² against a drag of 1.6 per second.
        const double a = 1e-6;
        const ParticleSample early = p.sample(p.delay + a);
        // Over a microsecond, drag and gravity change the average velocity by less than 0.001,
        // well inside the tolerance of 0.01.
        QVERIFY(near((early.x - p.x) / a, p.vx, 1e-2));
        QVERIFY(near((early.y - p.y) / a, p.vy, 1e-2));
        // Rotation is not slowed by the drag: one second adds the full spin.
        QVERIFY(near(p.sample(p.delay + 1).rotation - p.rotation, p.spin, 1e-9));
        const ParticleSample late = p.sample(p.delay + 40);
        // After 40 seconds the drag factor e^−64 is negligible, so the sideways travel has reached
        // its limit of vx / 1.6.
        QVERIFY(near(late.x, p.x + p.vx / 1.6, 1e-9));
        // Terminal speed is 560 / 1.6 = 350 points per second, hence 350 points between seconds 40
        // and 41.
        QVERIFY(near(p.sample(p.delay + 41).y - late.y, 350, 1e-9));
        // The end of life hides the piece through its opacity but does not freeze its position.
        QVERIFY(p.sample(p.delay + p.life + 1).y > p.sample(p.delay + p.life).y);
    }

    void flipNeverThinnerThanItsFloor()
    {
        double thinnest = 1;
        const auto pieces = CelebrationParticle::burst(404, MoneyPalette::green());
        for (const CelebrationParticle& p : pieces) {
            // 400 steps of 0.005 reach 1.995 seconds, beyond the longest delay plus life of 1.61.
            for (int i = 0; i < 400; ++i) {
                const double flip = p.sample(i * 0.005).flip;
                QVERIFY(flip >= 0.15 && flip <= 1);
                thinnest = std::min(thinnest, flip);
            }
        }
        // Reaching exactly 0.15 shows that the floor was really applied during the sweep, not
        // merely never crossed.
        QCOMPARE(thinnest, 0.15);
    }

    // Keyed by the field names; every piece of a burst comes back as it went, through the text.
    void codedWithItsFieldNames()
    {
        const auto pieces = CelebrationParticle::burst(404, MoneyPalette::green());
        const QJsonObject first = pieces[0].toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical.
        QCOMPARE(first.keys(), (QStringList{u"color"_s, u"delay"_s, u"dot"_s, u"flip"_s, u"flipSpeed"_s,
                                            u"height"_s, u"life"_s, u"rotation"_s, u"spin"_s, u"vx"_s,
                                            u"vy"_s, u"width"_s, u"x"_s, u"y"_s}));
        QCOMPARE(first.value("color"_L1), QJsonValue(qint64(pieces[0].color)));
        QCOMPARE(first.value("dot"_L1), QJsonValue(true));
        QCOMPARE(first.value("flipSpeed"_L1).toDouble(), pieces[0].flipSpeed);
        for (const CelebrationParticle& piece : pieces) {
            const QJsonValue read = parseJson(jsonText(piece.toJson()));
            QVERIFY(CelebrationParticle::fromJson(read.toObject()) == piece);
        }
    }

    void decodingIsStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");  // undefined: the key is left out
        QTest::newRow("a field missing") << u"life"_s << QJsonValue(QJsonValue::Undefined);
        // A default QJsonValue is null, which stays in the object as a present key, unlike
        // Undefined.
        QTest::newRow("a null number") << u"vx"_s << QJsonValue();
        QTest::newRow("a number as text") << u"x"_s << QJsonValue(u"1"_s);
        QTest::newRow("dot as a number") << u"dot"_s << QJsonValue(1);
        QTest::newRow("a fractional colour") << u"color"_s << QJsonValue(1.5);
        QTest::newRow("a negative colour") << u"color"_s << QJsonValue(-1);
        // 0x100000000 is one more than the largest 32-bit unsigned value; cut to 32 bits it would
        // pass as 0.
        QTest::newRow("a colour too large") << u"color"_s << QJsonValue(qint64(0x100000000));
    }

    void decodingIsStrict()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Starting from a valid object leaves just one key wrong, so the path in the error can be
        // compared with that key.
        QJsonObject object = CelebrationParticle::burst(404)[1].toJson();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        try {
            CelebrationParticle::fromJson(object);
            QFAIL("decoded");
        } catch (const DecodeError& error) {
            QCOMPARE(error.path(), key);
        }
    }
};

QTEST_GUILESS_MAIN(CelebrationParticleTest)
#include "tst_celebration_particle.moc"
