/*
 * Checks the in-memory vault in two ways: stored sessions pass the same read checks as real ones,
 * and its locked state and scripted failures surface as keychain statuses. Each test builds its
 * own vault, and the vault's record of calls shows which operations reached it.
 */
#include "service/keyring_status.h"
#include "service/native_failure.h"
#include "support/memory_vault.h"

#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

const QString origin = u"https://api.example.com/"_s;

NativeSession session()
{
    NativeSession s;
    s.origin = origin;
    s.token = u"t"_s;
    s.userId = u"u"_s;
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    return s;
}

std::optional<qint32> keychainStatus(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NativeFailure& failure) {
        if (failure.kind() == NativeFailure::keychain)
            return failure.status();
        // Keeps a failure of another kind apart from success, which is `nullopt`; other exception
        // types pass through.
        return -1;
    }
    return std::nullopt;
}

} // namespace

// The in-memory vault stands in for the keyring in the account's tests: it must behave the same.
class MemoryVaultTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsThroughTheSharedChecks()
    {
        MemoryVault vault;
        QVERIFY(!vault.load(origin));
        NativeSession foreign = session();
        foreign.origin = u"https://other.example.com/"_s;
        // `plant` puts encoded bytes under `origin` although the session inside names another
        // origin, which only the read can notice.
        vault.plant(origin, NativeSessionStorage::encode(foreign));
        try {
            vault.load(origin);
            QFAIL("a foreign session was read");
        } catch (const NativeFailure& failure) {
            QCOMPARE(failure.kind(), NativeFailure::invalidResponse);
        }
        // A refused read leaves the entry in place.
        QVERIFY(vault.contains(origin));

        vault.save(session());
        QCOMPARE(vault.load(origin)->token, u"t"_s);
        vault.remove(origin);
        // Removing an entry that is already gone is no error.
        vault.remove(origin);
        QVERIFY(!vault.contains(origin));
    }

    void lockedAndScriptedFailures()
    {
        MemoryVault vault;
        vault.locked = true;
        QCOMPARE(keychainStatus([&] { vault.load(origin); }), keyringStatus::locked);
        QCOMPARE(keychainStatus([&] { vault.save(session(), false); }), keyringStatus::locked);
        QCOMPARE(keychainStatus([&] { vault.save(session(), true); }), std::nullopt);
        // Still locked after the user's save above: that save got through without unlocking the
        // vault for later calls.
        QCOMPARE(keychainStatus([&] { vault.remove(origin, false); }), keyringStatus::locked);

        vault.failWithStatus(MemoryVault::Op::Remove, keyringStatus::dismissed);
        QCOMPARE(keychainStatus([&] { vault.remove(origin, true); }), keyringStatus::dismissed);
        vault.clearFailure(MemoryVault::Op::Remove);
        vault.remove(origin, true);

        // Failed calls are recorded too: one load, two saves and three removals make 6, with the
        // user's save at index 2.
        QCOMPARE(vault.calls().size(), 6);
        QCOMPARE(vault.calls().at(2).op, MemoryVault::Op::Save);
        QVERIFY(vault.calls().at(2).userInitiated);
        QVERIFY(!vault.calls().at(1).userInitiated);
    }
};

QTEST_GUILESS_MAIN(MemoryVaultTest)
#include "tst_memory_vault.moc"
