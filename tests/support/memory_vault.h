#pragma once

#include "service/native_session_storage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace trelbo {

// The session vault in memory, for tests of the account. It keeps encoded documents by origin key
// and reads them through the same checks as the keyring, so a test can plant a bad document.
//
//   MemoryVault vault;
//   vault.plant(origin, NativeSessionStorage::encode(session));
//   vault.failWithStatus(MemoryVault::Op::Save, keyringStatus::dismissed);
//   vault.locked = true;   // calls that are not user-initiated fail with keyringStatus::locked
//   ... vault.calls() holds every call with its userInitiated flag ...
//
// A failure set for an operation stays until cleared; it is checked before `locked`.
class MemoryVault final : public NativeSessionStorage {
public:
    enum class Op { Load, Save, Remove };
    struct Call {
        Op op;
        QString origin;
        bool userInitiated;
    };

    bool locked = false;

    std::optional<NativeSession> load(const QString& origin) override;
    void save(const NativeSession& session, bool userInitiated) override;
    void remove(const QString& origin, bool userInitiated) override;
    using NativeSessionStorage::remove;
    using NativeSessionStorage::save;

    void plant(const QString& origin, QByteArray document) { m_documents.insert(origin, std::move(document)); }
    std::optional<QByteArray> document(const QString& origin) const;
    bool contains(const QString& origin) const { return m_documents.contains(origin); }

    void failWith(Op op, std::exception_ptr error) { m_failures.insert(op, std::move(error)); }
    void failWithStatus(Op op, qint32 status);
    void clearFailure(Op op) { m_failures.remove(op); }

    const QList<Call>& calls() const { return m_calls; }

private:
    void enter(Op op, const QString& origin, bool userInitiated);

    QHash<QString, QByteArray> m_documents;
    QHash<Op, std::exception_ptr> m_failures;
    QList<Call> m_calls;
};

} // namespace trelbo
