/*
 * Turns a session into stored bytes and back, checking on the way in what JSON decoding leaves
 * open.
 */
#include "service/native_session_storage.h"

#include "service/native_failure.h"
#include "service/strict_json.h"

namespace trelbo {

QByteArray NativeSessionStorage::encode(const NativeSession& session)
{
    return jsonText(session.toJson());
}

NativeSession NativeSessionStorage::decode(QByteArrayView document, const QString& origin)
{
    NativeSession session;
    try {
        session = NativeSession::fromJson(json::toObject(parseJson(document)));
    } catch (const DecodeError&) {
        // Translated so that callers meet one failure type for every unusable document.
        throw NativeFailure(NativeFailure::invalidResponse);
    }
    if (session.origin != origin || session.token.isEmpty() || session.userId.isEmpty())
        throw NativeFailure(NativeFailure::invalidResponse);
    // Needs no try block, since validate already throws invalidResponse.
    if (session.scope)
        session.scope->validate();
    return session;
}

} // namespace trelbo
