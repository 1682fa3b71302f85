/*
 * Checks that the bundle identifier, name and scheme found at run time belong to the edition this
 * binary was built for, which TRELBO_EXPECT_STAGING selects at compile time.
 */
#include "model/product_identity.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Built once per edition: the configured edition must reach the embedded information keys.
class Edition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void embeddedEdition()
    {
        const BundleInfo& info = BundleInfo::main();
        const AppEnvironment& environment = AppEnvironment::current();
#if TRELBO_EXPECT_STAGING
        // The expected value is an optional too, so a missing key fails instead of passing as
        // empty text.
        QCOMPARE(info.string(u"CFBundleIdentifier"), std::optional(u"dev.trelbo.mac.staging"_s));
        QCOMPARE(environment.name(), u"Trelbo Staging"_s);
        QCOMPARE(environment.scheme(), u"trelbo-staging"_s);
#else
        QCOMPARE(info.string(u"CFBundleIdentifier"), std::optional(u"dev.trelbo.mac"_s));
        QCOMPARE(environment.name(), u"Trelbo"_s);
        QCOMPARE(environment.scheme(), u"trelbo"_s);
#endif
    }
};

QTEST_GUILESS_MAIN(Edition)
#include "tst_edition.moc"
