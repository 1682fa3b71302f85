/*
 * Keeps encoded sessions in a hash by origin. Loading, saving and removing pass through enter()
 * first, so a call is recorded even when it then throws, and a refused save or remove leaves the
 * stored documents as they were. document() reads them without being recorded.
 */
#include "support/memory_vault.h"

#include "service/keyring_status.h"
#include "service/native_failure.h"

namespace trelbo {

void MemoryVault::enter(Op op, const QString& origin, bool userInitiated)
{
    m_calls.append({op, origin, userInitiated});
    if (const auto failure = m_failures.constFind(op); failure != m_failures.cend())
        std::rethrow_exception(*failure);
    if (locked && !userInitiated)
        throw NativeFailure(NativeFailure::keychain, keyringStatus::locked);
}

std::optional<NativeSession> MemoryVault::load(const QString& origin)
{
    // Loading counts as not user-initiated, so a locked vault refuses it even for an origin that
    // has no document.
    enter(Op::Load, origin, false);
    const auto document = m_documents.constFind(origin);
    if (document == m_documents.cend())
        return std::nullopt;
    return decode(*document, origin);
}

void MemoryVault::save(const NativeSession& session, bool userInitiated)
{
    enter(Op::Save, session.origin, userInitiated);
    m_documents.insert(session.origin, encode(session));
}

void MemoryVault::remove(const QString& origin, bool userInitiated)
{
    enter(Op::Remove, origin, userInitiated);
    // Removing an origin without a document changes nothing and raises no error.
    m_documents.remove(origin);
}

std::optional<QByteArray> MemoryVault::document(const QString& origin) const
{
    const auto document = m_documents.constFind(origin);
    if (document == m_documents.cend())
        return std::nullopt;
    return *document;
}

void MemoryVault::failWithStatus(Op op, qint32 status)
{
    failWith(op, std::make_exception_ptr(NativeFailure(NativeFailure::keychain, status)));
}

} // namespace trelbo
