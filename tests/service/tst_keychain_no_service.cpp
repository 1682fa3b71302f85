/*
 * Points the session bus at a socket that does not exist and checks that loading, saving and
 * removing a session each end in a keychain failure with the no-service status. The address must
 * be in place before the first call, because the connection is made then.
 */
#include "service/keyring_status.h"
#include "service/native_failure.h"
#include "service/native_keychain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

// A process of its own: libsecret keeps its first connection to the Secret Service for the run.
class KeychainNoService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The folder is new and empty, so nothing listens at `missing` and connecting fails at
        // once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_folder.filePath(u"missing"_s)).toUtf8());
    }

    void everyCallReportsNoService()
    {
        NativeKeychain vault(u"dev.trelbo.mac.session.test"_s);
        NativeSession session;
        session.origin = u"https://api.example.com/"_s;
        session.token = u"t"_s;
        session.userId = u"u"_s;
        const std::function<void()> calls[] = {
            [&] { vault.load(session.origin); },
            [&] { vault.save(session, true); },
            [&] { vault.remove(session.origin, true); },
        };
        for (const auto& call : calls) {
            try {
                call();
                // Reached only when the call returned normally; a thrown failure goes straight to
                // the checks below.
                QFAIL("the call succeeded without a bus");
            } catch (const NativeFailure& failure) {
                QCOMPARE(failure.kind(), NativeFailure::keychain);
                QCOMPARE(failure.status(), keyringStatus::noService);
            }
        }
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(KeychainNoService)
#include "tst_keychain_no_service.moc"
