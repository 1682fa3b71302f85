#pragma once

#include "platform/cancel_token.h"
#include "service/native_cache_store.h"
#include "service/native_helpers.h"
#include "service/native_scope.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>
#include <optional>

namespace trelbo {

// A cache file's content, the slot it decodes to, and what helps write the next one: where each
// event's text lies in the content (none when it was read, not written) and each event's index by
// event_id.
struct KnownFile {
    QByteArray bytes;
    NativeCacheSlot slot;
    NativeCacheSlot::EventSpans spans;
    QHash<QString, qsizetype> ids;
};

// The alert cache file of one service origin, user and store connection: "<key>.json" in the
// cache folder, guarded by an flock on "<key>.lock" beside it. Every operation reads and checks the
// whole file under the lock; every write replaces it atomically (0600) as the read revision plus
// one. Operations run one at a time, in call order, on a worker thread of their own and resume on
// the calling (main) thread; the lock is taken and released within each operation.
//
// Hold instances by std::shared_ptr: a cache outlives its queued work only through its holders.
// Several instances of one key may exist at once, in one process or several; the lock is their
// only exclusion.
class NativeCache final : public NativeCacheStore {
public:
    // Touches no file. `origin` is the service origin's key, `user` the session's user id.
    NativeCache(const QString& directory, const QString& origin, const QString& user,
                const NativeScope& scope);
    ~NativeCache() override;
    NativeCache(const NativeCache&) = delete;
    NativeCache& operator=(const NativeCache&) = delete;

    // nativeDigest of origin, user, workspace_id and connection_id joined by line feeds.
    const QString& key() const { return m_key; }
    // The data file: the folder, the key and ".json".
    const QString& file() const { return m_file; }
    const QString& filePath() const { return m_file; }
    const QString& lockPath() const { return m_lock; }

    // The largest file any operation reads; a larger one fails the read checks.
    static constexpr qint64 maxFileSize = 2'000'000;

    QCoro::Task<std::optional<NativeCacheSlot>> load(qint64 now = nativeNow()) override;
    QCoro::Task<bool> commit(std::optional<qint64> expected,
                             std::optional<NativeCachedState> state) override;
    // Also replaces a file that fails the read checks: the tombstone then follows the stored
    // revision when the file decodes with one that can grow, else starts again at 0.
    QCoro::Task<> purge() override;

    // Prunes every "*.json" cache file in `directory` under its own lock, on the calling thread:
    // a slot with a state whose pruning changes it is rewritten at its next revision, one where
    // nothing expired (and no latest events are listed) and a tombstone are left alone, an oversized or undecodable regular file, or one whose revision
    // cannot grow, is removed. Symbolic links and other non-regular entries are never followed,
    // read or removed. The pass visits every entry, then throws the first failure:
    // NativeFailure::storage for a lock that cannot be taken, FileError for the rest. A missing
    // folder is no failure.
    static void expireAll(const QString& directory, qint64 now = nativeNow());

    // Blocks until every operation called so far has finished its file work, then resumes their
    // callers before it returns rather than on a later turn: for the owner that goes when no later
    // turn may come (the program ends), where a caller left waiting would be kept for good.
    // Operations called after it work as before.
    void finishNow();

private:
    QString m_key;
    QString m_folder;
    QString m_file;
    QString m_lock;
    // The file's bytes as this cache last read or wrote them, with their slot, which passed every
    // read check: touched only by the operations, one at a time on the pool.
    std::optional<KnownFile> m_known;
    // Cancelled by finishNow(): the operations' waits for their work end with it.
    CancelToken m_finishing;
    // One thread: operations run one at a time in the order they were called. Declared last, so
    // that its destructor waits for them before the fields they use go.
    QThreadPool m_pool;
};

} // namespace trelbo
