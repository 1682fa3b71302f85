/*
 * These tests cover the way from an update configuration to a menu item that can be used. A feed
 * address and a public key are checked strictly; a valid pair lets an Updates object ask a factory
 * for a service, start it, and pass its ability to check on to its menu actions. A fake service
 * and a counting factory show how often each step happens, also when the factory gives nothing or
 * the start fails. The last tests use the real service and the configuration of the build itself.
 */
#include "app/controls/feed_update_service.h"
#include "app/controls/update_configuration.h"
#include "app/controls/updates.h"
#include "model/texts.h"

#include <QAction>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// 32 bytes 0x00 … 0x1F, canonically encoded.
const QString validKey = u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="_s;
// The accepted form that the refused rows below depart from, mostly in one respect each.
const QString validFeed = u"https://updates.example.com/trelbo/appcast.xml"_s;

// Counts what every updater it made was asked to do, also after they are gone.
struct Calls {
    int starts = 0;
    int checks = 0;
};

// Writes its counts to a Calls object it does not own, which must outlive it; this is how a test
// can still read them after the updater has been destroyed.
class FakeUpdater final : public UpdateService {
public:
    FakeUpdater(Calls& calls, bool startWorks) : m_calls(calls), m_startWorks(startWorks) {}

    bool checkable = true;

    bool canCheck() const override { return checkable; }
    // Counts before it reports success or failure, so a failed start is counted too.
    bool start() override
    {
        ++m_calls.starts;
        return m_startWorks;
    }
    void check() override { ++m_calls.checks; }

    void setCheckable(bool on)
    {
        // The value is set before the signal goes out, so a slot that asks canCheck() in reply
        // gets the new answer.
        checkable = on;
        Q_EMIT canCheckChanged();
    }

private:
    Calls& m_calls;
    bool m_startWorks;
};

// A factory that counts its calls and hands out one FakeUpdater (or none).
struct Factory {
    int calls = 0;
    bool gives = true;
    bool startWorks = true;
    Calls made;
    // Does not own the updater, and dangles once the Updates object lets it go, for example after
    // a failed start. It may be followed only while the service is known to live.
    FakeUpdater* last = nullptr;

    // The returned function keeps a pointer to this object, so a Factory must stay in place and
    // outlive the Updates that holds the function. The tests declare it first for that reason.
    Updates::ServiceFactory make()
    {
        return [this]() -> std::unique_ptr<UpdateService> {
            // Counted before the decision to give none, so a refused request counts as a call.
            ++calls;
            if (!gives)
                return nullptr;
            auto service = std::make_unique<FakeUpdater>(made, startWorks);
            last = service.get();
            return service;
        };
    }
};

std::optional<UpdateConfiguration> configured()
{
    // Yields a value, since both constants are valid; the tests that need a configuration rely on
    // it.
    return UpdateConfiguration::make(validFeed, validKey);
}

} // namespace

class UpdatesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void configuration_data()
    {
        // The columns are optional so that a missing entry can be told from one that is present
        // but wrong.
        QTest::addColumn<std::optional<QString>>("feed");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<bool>("valid");
        using Text = std::optional<QString>;
        const Text key = validKey;
        auto feed = [](const char* text) { return Text(QString::fromUtf8(text)); };
        QTest::newRow("valid") << Text(validFeed) << key << true;
        // A numeric host and a port are accepted; it is the loopback addresses further down that
        // are refused.
        QTest::newRow("valid, an address as host") << feed("https://192.0.2.7:8443/appcast.xml") << key << true;
        QTest::newRow("valid, an encoded path") << feed("https://updates.example.com/a%20b.xml") << key << true;
        QTest::newRow("no feed") << Text() << key << false;
        QTest::newRow("no key") << Text(validFeed) << Text() << false;
        QTest::newRow("not a URL") << feed("https://exa mple.com/a.xml") << key << false;
        QTest::newRow("http") << feed("http://updates.example.com/a.xml") << key << false;
        // QUrl turns a scheme into lower case when it parses, so the parsed address alone could
        // not show this difference; the text as written has to count.
        QTest::newRow("scheme in capitals") << feed("HTTPS://updates.example.com/a.xml") << key << false;
        QTest::newRow("no host") << feed("https:///a.xml") << key << false;
        QTest::newRow("user") << feed("https://me@updates.example.com/a.xml") << key << false;
        // An empty user, a bare ? and a bare # are refused like their filled forms: the separator
        // alone is enough, even with nothing after it.
        QTest::newRow("empty user") << feed("https://@updates.example.com/a.xml") << key << false;
        QTest::newRow("password") << feed("https://:secret@updates.example.com/a.xml") << key << false;
        QTest::newRow("query") << feed("https://updates.example.com/a.xml?channel=beta") << key << false;
        QTest::newRow("bare ?") << feed("https://updates.example.com/a.xml?") << key << false;
        QTest::newRow("fragment") << feed("https://updates.example.com/a.xml#top") << key << false;
        QTest::newRow("bare #") << feed("https://updates.example.com/a.xml#") << key << false;
        // The path must end in .xml exactly, in lower case and with nothing behind it.
        QTest::newRow("slash after .xml") << feed("https://updates.example.com/a.xml/") << key << false;
        QTest::newRow(".XML") << feed("https://updates.example.com/a.XML") << key << false;
        QTest::newRow("no path") << feed("https://updates.example.com") << key << false;
        // Names and addresses that stay on the machine or the local network, or are reserved for
        // tests, are refused. Host names ignore case, so LOCALHOST must be caught as well.
        QTest::newRow("localhost") << feed("https://localhost/a.xml") << key << false;
        QTest::newRow("LOCALHOST") << feed("https://LOCALHOST/a.xml") << key << false;
        QTest::newRow("127.0.0.1") << feed("https://127.0.0.1/a.xml") << key << false;
        QTest::newRow("[::1]") << feed("https://[::1]/a.xml") << key << false;
        QTest::newRow(".local") << feed("https://build.local/a.xml") << key << false;
        QTest::newRow(".test") << feed("https://updates.test/a.xml") << key << false;
        QTest::newRow(".invalid") << feed("https://updates.invalid/a.xml") << key << false;
        QTest::newRow(".localhost") << feed("https://app.localhost/a.xml") << key << false;
        // Both arrays give well-formed base64, so these rows fail by their length alone: one byte
        // short of 32 and one byte over.
        const QByteArray bytes31(31, '\x07');
        const QByteArray bytes33(33, '\x07');
        QTest::newRow("key of 31 bytes") << Text(validFeed) << Text(QString::fromLatin1(bytes31.toBase64())) << false;
        QTest::newRow("key of 33 bytes") << Text(validFeed) << Text(QString::fromLatin1(bytes33.toBase64())) << false;
        QTest::newRow("key unpadded") << Text(validFeed) << Text(validKey.chopped(1)) << false;
        // A lenient decoder skips line breaks and spaces and would still arrive at 32 bytes, so
        // the spelling of the key must be checked and not just its decoded length.
        QTest::newRow("key with a line break") << Text(validFeed) << Text(validKey.left(20) + u'\n' + validKey.mid(20)) << false;
        QTest::newRow("key with a space") << Text(validFeed) << Text(validKey + u' ') << false;
        // "8=" and "9=" decode alike; only the spelling with zero spare bits counts.
        QTest::newRow("key not canonical") << Text(validFeed) << Text(validKey.chopped(2) + u"9="_s) << false;
        // The characters - and _ belong to the URL-safe alphabet, not to the standard one that is
        // asked for.
        QTest::newRow("key in base64url") << Text(validFeed) << Text(u"_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-8="_s) << false;
    }

    void configuration()
    {
        QFETCH(std::optional<QString>, feed);
        QFETCH(std::optional<QString>, key);
        QFETCH(bool, valid);
        const std::optional<UpdateConfiguration> made = UpdateConfiguration::make(feed, key);
        QCOMPARE(made.has_value(), valid);
        // The configuration and both inputs may be dereferenced here, since a valid row has all
        // three.
        if (valid) {
            QCOMPARE(made->publicKey, *key);
            QCOMPARE(made->keyBytes().size(), 32);
            QCOMPARE(made->feed, QUrl(*feed));
        }
    }

    void theBundleNeedsBothKeys()
    {
        const QJsonObject both{{u"SUFeedURL"_s, validFeed}, {u"SUPublicEDKey"_s, validKey}};
        QVERIFY(UpdateConfiguration::bundled(BundleInfo(both)));
        QVERIFY(!UpdateConfiguration::bundled(BundleInfo(QJsonObject{{u"SUFeedURL"_s, validFeed}})));
        // A key entry of the wrong JSON type counts as missing; it is not converted to text.
        QVERIFY(!UpdateConfiguration::bundled(BundleInfo(QJsonObject{{u"SUFeedURL"_s, validFeed}, {u"SUPublicEDKey"_s, 32}})));
    }

    void startMakesTheUpdaterOnce()
    {
        Factory factory;
        Updates updates(configured(), factory.make());
        // With no parent given, the test owns the action. It is declared after the Updates object
        // and so is destroyed before it.
        std::unique_ptr<QAction> before(updates.menuItem(nullptr));
        QVERIFY(!before->isEnabled());

        updates.start();
        // The second start must neither ask the factory again nor start the service again, as the
        // two counts of 1 show.
        updates.start();
        QCOMPARE(factory.calls, 1);
        QCOMPARE(factory.made.starts, 1);
        QCOMPARE(updates.service(), factory.last);
        QVERIFY(updates.canCheck());
        // The item made before the start follows it, as does a new one.
        QVERIFY(before->isEnabled());
        std::unique_ptr<QAction> item(updates.menuItem(nullptr));
        QCOMPARE(item->text(), texts::checkForUpdates.toString());
        QVERIFY(item->isEnabled());
        QVERIFY(item->toolTip() != texts::updatesUnavailable.toString());
        QVERIFY(item->shortcut().isEmpty());

        item->trigger();
        QCOMPARE(factory.made.checks, 1);
        // The fake announces the change, and the existing item must follow the signal without
        // being made anew.
        factory.last->setCheckable(false);
        QVERIFY(!item->isEnabled());
        // Called directly, past the disabled item: check() itself must hold back while the service
        // cannot check, so the count stays at 1.
        updates.check();
        QCOMPARE(factory.made.checks, 1);
    }

    void withoutAServiceNothingIsOffered_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("factoryGives");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<int>("factoryCalls");
        // Without a configuration the factory is not even asked. In the other two rows it is asked
        // once although start() is called twice, so a failed attempt is not repeated.
        QTest::newRow("no configuration") << false << true << true << 0;
        QTest::newRow("the factory gives none") << true << false << true << 1;
        QTest::newRow("the start fails") << true << true << false << 1;
    }

    void withoutAServiceNothingIsOffered()
    {
        QFETCH(bool, configured);
        QFETCH(bool, factoryGives);
        QFETCH(bool, startWorks);
        QFETCH(int, factoryCalls);
        Factory factory;
        factory.gives = factoryGives;
        factory.startWorks = startWorks;
        // The fetched bool has the same name as the helper function and hides it, hence the
        // leading colons.
        Updates updates(configured ? ::configured() : std::nullopt, factory.make());
        updates.start();
        updates.start();
        QCOMPARE(factory.calls, factoryCalls);
        // After a failed start the service that was made is not kept, so this is null in each of
        // the three rows.
        QCOMPARE(updates.service(), nullptr);
        QVERIFY(!updates.canCheck());
        std::unique_ptr<QAction> item(updates.menuItem(nullptr));
        QVERIFY(!item->isEnabled());
        // Only a build without a configuration says why.
        QCOMPARE(item->toolTip() == texts::updatesUnavailable.toString(), !configured);
        // A disabled action ignores trigger(), and the direct call on the next line takes the
        // other way in; neither may reach an updater.
        item->trigger();
        updates.check();
        QCOMPARE(factory.made.checks, 0);
        // The expected number of starts is 0 without a configuration, 0 when the factory gives
        // none, and 1 when the start itself fails.
        QCOMPARE(factory.made.starts, factoryGives ? factoryCalls : 0);
    }

    void ourUpdaterIsOfferedOnceStarted()
    {
        QTemporaryDir folder;
        const std::optional<UpdateConfiguration> configuration = configured();
        // The factory captures the configuration and the folder by reference, so both are declared
        // first and outlive the Updates object.
        Updates updates(configuration, [&] {
            return std::make_unique<FeedUpdateService>(configuration->feed, configuration->keyBytes(), UpdateTransport{},
                                                       folder.path());
        });
        std::unique_ptr<QAction> before(updates.menuItem(nullptr));
        QVERIFY(!before->isEnabled());
        // Starting is enough to offer the item; no check is asked for here.
        updates.start();
        std::unique_ptr<QAction> after(updates.menuItem(nullptr));
        QVERIFY(after->isEnabled());
        QVERIFY(before->isEnabled());
    }

    void theDefaultFactoryFollowsTheBuild()
    {
        // This build's information keys decide; a valid pair gives our updater.
        const bool keys = UpdateConfiguration::bundled().has_value();
        // Compares both ways, so the test holds for a build with a valid pair of keys and for one
        // without.
        QCOMPARE(Updates::defaultService() != nullptr, keys);
    }
};

// Actions and the real service run under a full QApplication here. moc's output follows because
// the test class is defined in this .cpp.
QTEST_MAIN(UpdatesTest)
#include "tst_updates.moc"
