/*
 * Pins down how styles and icons map to identifiers, titles and durations, and which styles a
 * feature set offers. The expected values are written out as literals, so a changed identifier,
 * title or timing fails here rather than passing silently. The checks share no state and run in
 * any order. resolve() runs once for each row that resolve_data() builds, turning a requested
 * style into the one the feature set really offers.
 */
#include "model/order_style.h"
#include "model/release_features.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

using S = OrderStyle;
// Test data columns carry these types through Qt's meta-type system. The macro has to stand
// outside any namespace, which is why the names are qualified despite the using directive.
Q_DECLARE_METATYPE(trelbo::OrderStyle)
Q_DECLARE_METATYPE(trelbo::ReleaseFeatures)

class OrderStyles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identifiersAreExact()
    {
        QCOMPARE(fromId<OrderStyle>(u"floodRich"), std::optional(S::floodRich));
        // "Flood" is the title of floodRich, so a title is not accepted in place of an identifier.
        QCOMPARE(fromId<OrderStyle>(u"Flood"), std::nullopt);
        // Lookup is case-sensitive: one lower-case letter is enough to get nullopt.
        QCOMPARE(fromId<OrderStyle>(u"floodrich"), std::nullopt);
        QCOMPARE(fromId<OrderIcon>(u"parcel"), std::optional(OrderIcon::parcel));
        QCOMPARE(fromId<OrderIcon>(u"Parcel"), std::nullopt);
        QCOMPARE(fromId<OrderIcon>(u"Mark"), std::nullopt);
        // Every case must survive the trip to its identifier and back, so a style added later is
        // covered without a new line here.
        for (OrderStyle style : allCases<OrderStyle>())
            QCOMPARE(fromId<OrderStyle>(id(style)), std::optional(style));
    }

    void titlesDerivedFromIdentifiers()
    {
        QCOMPARE(title(S::ripple), u"Ripple"_s);
        QCOMPARE(title(S::swipe), u"Swipe"_s);
        // The ending Rich is dropped, while Web turns into "(web)", as tickerWeb shows.
        QCOMPARE(title(S::floodRich), u"Flood"_s);
        QCOMPARE(title(S::tickerWeb), u"Ticker (web)"_s);
        QCOMPARE(title(OrderIcon::box), u"Box"_s);
        QCOMPARE(title(OrderIcon::mark), u"Trelbo ë"_s);
        QCOMPARE(symbol(OrderIcon::mark), brandMarkName);
        QCOMPARE(symbol(OrderIcon::parcel), u"shippingbox.fill");
    }

    void durationsAreExactSums()
    {
        // The sums are not rounded back to two decimals.
        QVERIFY(duration(S::ripple) == 3.2299999999999995);
        // QCOMPARE compares doubles with a tolerance and would accept 3.85 here; a plain ==
        // demands the exact double.
        QVERIFY(duration(S::receipt) == 3.8499999999999996);
        QVERIFY(duration(S::tickerWeb) == 3.1500000000000004);
        QVERIFY(duration(S::tickerRich) == 3.1500000000000004);
        QVERIFY(duration(S::coin) == 2.72);
        for (OrderStyle style : allCases<OrderStyle>()) {
            // A style has to last beyond the moment it collapses; on failure the message names the
            // style.
            QVERIFY2(duration(style) > collapseAt(style), qPrintable(title(style)));
            // Receipt is the longest style and coin the shortest, so each duration lies between
            // 2.72 and about 3.85.
            QVERIFY(duration(style) <= duration(S::receipt));
            QVERIFY(duration(style) >= duration(S::coin));
        }
    }

    void offeredStyles()
    {
        QCOMPARE(ReleaseFeatures::v1().styles(),
                 QList<OrderStyle>({S::floodRich, S::tickerRich, S::glowRich, S::receipt, S::tally}));
        QCOMPARE(ReleaseFeatures::launch({u"Trelbo"_s, u"--money-color"_s, u"--preview-styles"_s}).styles(),
                 QList<OrderStyle>({S::floodRich, S::tickerRich, S::glowRich, S::flood, S::glow, S::ticker,
                                    S::receipt, S::tally, S::swipe, S::floodWeb, S::tickerWeb, S::glowWeb}));
        // A flag must match in full: without its final s it is ignored and the result equals v1().
        QCOMPARE(ReleaseFeatures::launch({u"Trelbo"_s, u"--preview-style"_s}), ReleaseFeatures::v1());
        // The base styles come first, then the extras. floodRich is in both and appears once, so
        // two extras give four styles, not five.
        const ReleaseFeatures withBase{{S::floodRich, S::coin}, false, false};
        QCOMPARE(withBase.styles(), QList<OrderStyle>({S::floodRich, S::tickerRich, S::glowRich, S::coin}));
    }

    void resolve_data()
    {
        QTest::addColumn<ReleaseFeatures>("features");
        QTest::addColumn<OrderStyle>("requested");
        QTest::addColumn<OrderStyle>("expected");
        const ReleaseFeatures v1 = ReleaseFeatures::v1();
        const ReleaseFeatures bare;
        const ReleaseFeatures preview = ReleaseFeatures::launch({u"--preview-styles"_s});
        QTest::newRow("swipe v1") << v1 << S::swipe << S::tally;
        // Swipe falls back to tally only where tally is offered; a default-constructed feature set
        // has just the base styles, so it ends at floodRich.
        QTest::newRow("swipe without tally") << bare << S::swipe << S::floodRich;
        QTest::newRow("swipe offered") << preview << S::swipe << S::swipe;
        QTest::newRow("glowWeb") << v1 << S::glowWeb << S::glowRich;
        QTest::newRow("glow") << v1 << S::glow << S::glowRich;
        QTest::newRow("ticker") << v1 << S::ticker << S::tickerRich;
        QTest::newRow("tickerWeb") << v1 << S::tickerWeb << S::tickerRich;
        QTest::newRow("receipt offered") << v1 << S::receipt << S::receipt;
        QTest::newRow("receipt not offered") << bare << S::receipt << S::floodRich;
        QTest::newRow("flood") << v1 << S::flood << S::floodRich;
        QTest::newRow("floodWeb") << v1 << S::floodWeb << S::floodRich;
        // These five are missing even from the list that the preview flag gives, so each one falls
        // back to floodRich.
        for (OrderStyle unshipped : {S::ripple, S::coin, S::stack, S::split, S::spotlight})
            QTest::addRow("%s", qPrintable(id(unshipped).toString())) << preview << unshipped << S::floodRich;
    }

    void resolve()
    {
        QFETCH(ReleaseFeatures, features);
        QFETCH(OrderStyle, requested);
        QTEST(features.resolve(requested), "expected");
    }
};

// The class is declared in a .cpp file, so its moc output must be included below it; the main
// needs no GUI.
QTEST_GUILESS_MAIN(OrderStyles)
#include "tst_order_styles.moc"
