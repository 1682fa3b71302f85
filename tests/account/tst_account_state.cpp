/*
 * Checks the derived facts, announcements, store hint and retry delay of NativeAccount against a
 * harness that stands in for vault, browser, network and reachability. A test makes its own
 * Harness, optionally plants a session in it, makes the account, and then reads getters or the
 * harness's recordings. The `_data` slots supply rows to the slot of the same name, with an empty
 * string standing for an absent value. Tests that need a loaded but unconnected account go through
 * loadIdle, which has to run before `h.account` is used.
 */
#include "account_harness.h"

#include "build_settings.h"
#include "model/texts.h"
#include "support/await_task.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

// Has no leading dot: a full domain is a handle, a dot and this suffix, so the rows below add the
// dot themselves.
const QString suffix = shopDomainSuffix.toString();

// Gives 64 lower-case hex digits over the UTF-8 bytes, the form in which the setup key is compared
// below.
QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The account holding `session` (none: signed out) and no connection.
void loadIdle(Harness& h, const std::optional<NativeSession>& session)
{
    // The session goes in before start(), so that the starting account can find it; planted later,
    // the account would stay signed out.
    if (session)
        h.plant(*session);
    h.make();
    // The suspend() straight after start() leaves the session loaded without a connection, so no
    // network result can change the phase while a test reads it.
    h.account->start();
    h.account->suspend();
}

} // namespace

class AccountState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutClientNothingHappens()
    {
        // A session is planted although no client is configured, so the empty vault record at the
        // end proves that it was left unread rather than that there was nothing to read.
        Harness h;
        h.plant(h.session());
        NativeAccount& account = h.make(false);
        QCOMPARE(account.phase(), Phase::unavailable);
        QCOMPARE(account.message(), texts::failureConfiguration);

        // All of these entry points must return without effect, and the awaited ones must still
        // finish, or the test would hang or fail here.
        account.start();
        account.resume();
        awaitTask(account.signOut());
        awaitTask(account.deleteAccount());
        awaitTask(account.upkeepTick());
        QCOMPARE(account.phase(), Phase::unavailable);
        QCOMPARE(account.message(), texts::failureConfiguration);
        QVERIFY(!account.signedIn());
        // The outside world stays untouched: no vault call, no reachability watch and no request.
        // Planting itself does not count as a vault call.
        QVERIFY(h.vault->calls().isEmpty());
        QCOMPARE(h.reachability->starts, 0);
        QVERIFY(h.fake.requests().isEmpty());
    }

    void withClientStartsSignedOut()
    {
        Harness h;
        NativeAccount& account = h.make();
        QCOMPARE(account.phase(), Phase::signedOut);
        QCOMPARE(account.message(), texts::accountSignedOut);
        // Making the account reads nothing, even with a client; the saved session waits for
        // start().
        QVERIFY(h.vault->calls().isEmpty());
    }

    void phasesCompareByKindAndPairingId()
    {
        QCOMPARE(Phase::pairingWith(u"a"_s), Phase::pairingWith(u"a"_s));
        QVERIFY(Phase::pairingWith(u"a"_s) != Phase::pairingWith(u"b"_s));
        // An empty pairing id is still a pairing, so comparing ids alone would not be enough; the
        // kind has to differ too.
        QVERIFY(Phase::pairingWith(QString()) != Phase(Phase::signedOut));
        QCOMPARE(Phase(Phase::offline), Phase(Phase::offline));
        QVERIFY(Phase(Phase::offline) != Phase(Phase::connected));
    }

    void everyAssignmentIsAnnounced()
    {
        Harness h;
        NativeAccount& account = h.make();
        // One list for all signals, so that their order across signals is recorded and not just
        // how often each came.
        QStringList heard;
        connect(&account, &NativeAccount::messageChanged, this, [&](const QString& message) {
            // Adds " stored" when the getter already agrees with the signal's argument, as a
            // listener that reads the account back would need.
            heard << u"message "_s + message + (account.message() == message ? u" stored"_s : u""_s);
        });
        connect(&account, &NativeAccount::phaseChanged, this, [&] { heard << u"phase"_s; });
        connect(&account, &NativeAccount::busyChanged, this, [&] { heard << u"busy"_s; });
        connect(&account, &NativeAccount::needsKeychainRemovalChanged, this, [&] { heard << u"keyring"_s; });
        connect(&account, &NativeAccount::needsAppleRevocationChanged, this, [&] { heard << u"apple"_s; });
        connect(&account, &NativeAccount::cachedChanged, this, [&] { heard << u"cached"_s; });
        connect(&account, &AccountLink::changed, this, [&] { heard << u"changed"_s; });

        // Equal values included.
        account.setMessage(account.message());
        account.setPhase(account.phase());
        account.setBusy(false);
        account.setNeedsKeychainRemoval(false);
        account.setNeedsAppleRevocation(false);
        account.setCached(std::nullopt);
        // Six setters give twelve entries: the property's own signal first, then the general
        // `changed`. Skipping the announcement for an equal value, merging two, or swapping the
        // order would make the lists differ.
        const QStringList expected{u"message "_s + texts::accountSignedOut.toString() + u" stored"_s,
                                   u"changed"_s, u"phase"_s, u"changed"_s, u"busy"_s, u"changed"_s,
                                   u"keyring"_s, u"changed"_s, u"apple"_s, u"changed"_s, u"cached"_s,
                                   u"changed"_s};
        QCOMPARE(heard, expected);
    }

    // ---- Derived facts ------------------------------------------------------------------------

    void facts_data()
    {
        QTest::addColumn<QString>("held");       // none, unpaired, paired
        QTest::addColumn<QString>("shopDomain"); // of the session; empty: none
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("setupKey");
        QTest::addColumn<QString>("storeName"); // empty: none
        QTest::addColumn<bool>("canOpenStoreAdmin");

        const QString shop = u"corner-shop."_s + suffix;
        QTest::newRow("signed out") << u"none"_s << QString() << QString() << false << false << false
                                    << QString() << false;
        // A hint is enough for a store name and the admin page without a session, but it makes
        // nobody signed in or paired.
        QTest::newRow("signed out, hint") << u"none"_s << QString() << u"hinted."_s + suffix << false << false
                                          << false << u"hinted"_s << true;
        QTest::newRow("without store") << u"unpaired"_s << QString() << QString() << true << false << false
                                       << QString() << false;
        QTest::newRow("paired") << u"paired"_s << shop << QString() << true << true << true << u"corner-shop"_s
                                << true;
        // With both known, the session's domain wins over the hint.
        QTest::newRow("domain before hint") << u"paired"_s << shop << u"hinted."_s + suffix << true << true
                                            << true << u"corner-shop"_s << true;
        // A paired session without a domain falls back to the hint for its name.
        QTest::newRow("paired, hint only") << u"paired"_s << QString() << u"hinted."_s + suffix << true << true
                                           << true << u"hinted"_s << true;
        // The dot and suffix are removed wherever they occur, not just at the end: "a." + suffix +
        // "x." + suffix loses both and leaves "ax".
        QTest::newRow("suffix removed everywhere")
            << u"paired"_s << u"a."_s + suffix + u"x."_s + suffix << QString() << true << true << true << u"ax"_s
            << true;
    }

    void facts()
    {
        QFETCH(QString, held);
        QFETCH(QString, shopDomain);
        QFETCH(QString, hint);
        QFETCH(bool, signedIn);
        QFETCH(bool, paired);
        QFETCH(bool, setupKey);
        QFETCH(QString, storeName);
        QFETCH(bool, canOpenStoreAdmin);

        Harness h;
        std::optional<NativeSession> session;
        if (held != u"none") {
            session = h.session(held == u"paired");
            // The harness's session comes with a domain of its own, so an empty column has to
            // clear it explicitly.
            session->shopDomain = shopDomain.isEmpty() ? std::nullopt : std::optional(shopDomain);
        }
        // The account exists from here on; the hint below is set on it after the session is
        // loaded, so precedence does not come from the order of loading.
        loadIdle(h, session);
        NativeAccount& account = *h.account;
        if (!hint.isEmpty())
            account.setStoreHint(hint);

        QCOMPARE(account.signedIn(), signedIn);
        QCOMPARE(account.hasPairedStore(), paired);
        QCOMPARE(account.email(), signedIn ? std::optional(u"owner@example.com"_s) : std::nullopt);
        QCOMPARE(account.setupKey().has_value(), setupKey);
        // The key is the hash of origin, user, workspace and connection joined by "|". Another
        // separator, order or field would change it and fail here.
        if (setupKey)
            QCOMPARE(*account.setupKey(), sha256(h.origin() + u"|user-1|workspace-1|connection-1"_s));
        QCOMPARE(account.knownStoreName(), storeName.isEmpty() ? std::nullopt : std::optional(storeName));
        // The display name has a general text to fall back on, where knownStoreName() stays empty.
        QCOMPARE(account.storeName(), storeName.isEmpty() ? texts::accountYourStore.toString() : storeName);
        QCOMPARE(account.canOpenStoreAdmin(), canOpenStoreAdmin);
    }

    void phaseFacts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("approving");
        QTest::addColumn<bool>("offline");
        // Counts through the enumerators from pairing to updateRequired, so they must stay
        // consecutive; kinds declared before pairing are not covered by these rows.
        for (int kind = Phase::pairing; kind <= Phase::updateRequired; ++kind) {
            const bool approving = kind == Phase::pairing || kind == Phase::browserApproval;
            QTest::addRow("kind %d", kind) << kind << approving << (kind == Phase::offline);
        }
    }

    void phaseFacts()
    {
        QFETCH(int, kind);
        QFETCH(bool, approving);
        QFETCH(bool, offline);
        Harness h;
        // An unpaired session is enough: canPair() asks for someone signed in, not for a store.
        loadIdle(h, h.session(false));
        NativeAccount& account = *h.account;
        // A pairing phase carries an id and so needs its own factory; the other kinds are built
        // from the number alone.
        const Phase phase = kind == Phase::pairing ? Phase::pairingWith(u"request-7"_s) : Phase(Phase::Kind(kind));
        account.setPhase(phase);

        QCOMPARE(account.pairingCode(), kind == Phase::pairing ? std::optional(u"request-7"_s) : std::nullopt);
        QCOMPARE(account.isApproving(), approving);
        QCOMPARE(account.isOffline(), offline);
        // Of the phases covered, just pairing and browserApproval block a new pairing, as one is
        // already under way in them.
        QCOMPARE(account.canPair(), !approving);
        // Being busy blocks pairing whatever the phase allowed a moment before.
        account.setBusy(true);
        QVERIFY(!account.canPair());
    }

    void canPairNeedsASession()
    {
        Harness h;
        loadIdle(h, std::nullopt);
        QVERIFY(!h.account->canPair());
    }

    // ---- Store hint and the store admin ---------------------------------------------------------

    void storeHint_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("kept");

        const QString dotSuffix = u'.' + suffix;
        // 63 characters is the longest label DNS allows; the row with 64 below is the first length
        // refused.
        QTest::newRow("handle of 63") << QString(63, u'a') + dotSuffix << true;
        QTest::newRow("digits and hyphens") << u"0-shop-9"_s + dotSuffix << true;
        QTest::newRow("handle of 64") << QString(64, u'a') + dotSuffix << false;
        QTest::newRow("upper case") << u"Shop"_s + dotSuffix << false;
        QTest::newRow("leading hyphen") << u"-shop"_s + dotSuffix << false;
        QTest::newRow("bare suffix") << suffix << false;
        QTest::newRow("suffix alone after dot") << dotSuffix << false;
        QTest::newRow("another suffix") << u"shop.example.com"_s << false;
        // Replaces the suffix's dots with "x", which a pattern with unescaped dots would still
        // accept.
        QTest::newRow("suffix dots are literal") << u"shop."_s + QString(suffix).replace(u'.', u'x') << false;
        // In a regular expression, "$" also matches before a final line feed, so a pattern ending
        // in it would let this through.
        QTest::newRow("trailing line feed") << u"shop"_s + dotSuffix + u'\n' << false;
        QTest::newRow("surrounding spaces") << u" shop"_s + dotSuffix + u' ' << false;
        QTest::newRow("empty") << QString() << false;
    }

    void storeHint()
    {
        QFETCH(QString, domain);
        QFETCH(bool, kept);
        Harness h;
        NativeAccount& account = h.make();
        const QString earlier = u"earlier."_s + suffix;
        // A valid hint comes first, so that a refused domain is seen to leave the earlier one in
        // place instead of clearing it. This holds for the empty string too.
        account.setStoreHint(earlier);
        account.setStoreHint(domain);
        QCOMPARE(account.storeHint(), std::optional(kept ? domain : earlier));
    }

    void openStoreAdminOpensTheHandlesPage_data()
    {
        QTest::addColumn<QString>("held"); // none, paired
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("opened"); // empty: nothing

        const QString admin = storeAdminOrigin.toString() + u"/store/"_s;
        QTest::newRow("nothing known") << u"none"_s << QString() << QString();
        QTest::newRow("hint") << u"none"_s << u"hinted."_s + suffix << admin + u"hinted"_s;
        QTest::newRow("session domain") << u"paired"_s << u"hinted."_s + suffix << admin + u"corner-shop"_s;
    }

    void openStoreAdminOpensTheHandlesPage()
    {
        QFETCH(QString, held);
        QFETCH(QString, hint);
        QFETCH(QString, opened);
        Harness h;
        loadIdle(h, held == u"paired" ? std::optional(h.session()) : std::nullopt);
        if (!hint.isEmpty())
            h.account->setStoreHint(hint);
        // The address is recorded even when the browser refuses, so the list below still has
        // exactly one entry.
        h.browserOpens = false; // a refusal is ignored
        h.account->openStoreAdmin();
        QCOMPARE(h.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        // Compares the encoded text as well, since QUrl equality alone does not show the exact
        // string handed over.
        if (!opened.isEmpty())
            QCOMPARE(h.opened.first().toString(QUrl::FullyEncoded), opened);
    }

    // ---- Back-off ---------------------------------------------------------------------------------

    void backoffDelay_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("u");
        QTest::addColumn<qint64>("ms");

        // The delay is 2^attempt seconds, at most 60, plus u seconds cut to whole milliseconds:
        // attempt 1 with u = 0.5 gives 2000 + 500 = 2500.
        QTest::newRow("first, no fraction") << 1 << 0.0 << qint64(2'000);
        QTest::newRow("first, half") << 1 << 0.5 << qint64(2'500);
        QTest::newRow("first, almost one") << 1 << 0.999 << qint64(2'999);
        // u × 1000 is just under 1000 and is cut to 999 before it is added. Adding first would
        // round the double up to 3000.
        QTest::newRow("nearest below one stays below") << 1 << 0.9999999999999999 << qint64(2'999);
        QTest::newRow("second") << 2 << 0.5 << qint64(4'500);
        QTest::newRow("fifth") << 5 << 0.5 << qint64(32'500);
        // 2^6 = 64 s is capped to 60 s before the fraction is added, so the result may pass 60 s
        // by up to 999 ms and clients still spread out.
        QTest::newRow("sixth capped") << 6 << 0.5 << qint64(60'500);
        QTest::newRow("sixth, no fraction") << 6 << 0.0 << qint64(60'000);
        // The attempt number has no upper limit here; shifting a 32-bit int by 40 would be
        // undefined, so the cap has to hold without that.
        QTest::newRow("beyond") << 40 << 0.999 << qint64(60'999);
    }

    void backoffDelay()
    {
        QFETCH(int, attempt);
        QFETCH(double, u);
        QFETCH(qint64, ms);
        QCOMPARE(NativeAccount::backoffDelay(attempt, u), ms);
    }
};

// Runs on a QCoreApplication, so no display is needed. The class is declared in this source file,
// which is why its moc output is included after it.
QTEST_GUILESS_MAIN(AccountState)
#include "tst_account_state.moc"
