#include "platform/bundle_info.h"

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
#if TRELBO_EXPECT_STAGING
        QCOMPARE(info.string(u"CFBundleIdentifier"), std::optional<QString>(u"dev.trelbo.mac.staging"_s));
        QCOMPARE(info.string(u"TrelboEnvironment"), std::optional<QString>(u"staging"_s));
#else
        QCOMPARE(info.string(u"CFBundleIdentifier"), std::optional<QString>(u"dev.trelbo.mac"_s));
        QVERIFY(!info.string(u"TrelboEnvironment"));
#endif
    }
};

QTEST_GUILESS_MAIN(Edition)
#include "tst_edition.moc"
