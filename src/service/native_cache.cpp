#include "service/native_cache.h"

#include "platform/async.h"
#include "platform/file_io.h"
#include "service/native_failure.h"
#include "service/strict_json.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <dirent.h>
#include <exception>
#include <limits>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// Everything below runs on the cache's worker thread, except expireAll's pass, on the caller's.
// Workers touch no Qt object and never wait for the main thread; they take and release the lock
// within one call and hand back plain values, never exceptions.

struct Files {
    QString folder;
    QString file;
    QString lock;
};

// A worker's result: the value, or ok false, which the calling thread raises as storage.
template <typename T>
struct Outcome {
    bool ok = false;
    T value{};
};

[[noreturn]] void failStorage()
{
    throw NativeFailure(NativeFailure::storage);
}

// A stored revision that cannot grow by one: no write could follow it. Such a file counts as one
// that fails the read checks, so that a purge or an expiry pass mends it instead of every write
// failing for good.
bool isLastRevision(qint64 revision)
{
    return revision == std::numeric_limits<qint64>::max();
}

// The index in `before` of an event equal to `event` (value and flag), or -1.
qsizetype sameIn(const KnownFile* before, const NativeCachedEvent& event)
{
    if (!before || !before->slot.state)
        return -1;
    const qsizetype index = before->ids.value(event.value.event_id, -1);
    return index >= 0 && before->slot.state->events[index] == event ? index : -1;
}

// The checks of a state on every read: one the delivery can build on. An event equal to one of
// `before`, which passed them, is not validated again. `ids` receives each event's index by
// event_id.
bool passesStateChecks(const NativeCachedState& state, const KnownFile* before, QHash<QString, qsizetype>& ids)
{
    ids.clear();
    try {
        state.snapshot.validate();
        if (state.cursor < 0 || state.events.size() > NativeCachedState::maxEvents)
            return false;
        ids.reserve(state.events.size());
        for (qsizetype i = 0; i < state.events.size(); ++i)
            ids.insert(state.events[i].value.event_id, i);
        if (ids.size() != state.events.size())
            return false;
        for (const NativeCachedEvent& event : state.events) {
            if (event.value.cursor > state.cursor || event.value.currency != state.snapshot.records.currency)
                return false;
        }
        for (const NativeCachedEvent& event : state.events) {
            if (sameIn(before, event) < 0)
                event.value.validate();
        }
    } catch (const NativeFailure&) {
        return false;
    }
    return true;
}

// The checks of every read beyond decoding: the file belongs to this cache, can be written again
// and holds a state the delivery can build on.
bool passesReadChecks(const NativeCacheSlot& slot, const QString& key, QHash<QString, qsizetype>& ids)
{
    ids.clear();
    if (slot.key != key || slot.revision < 0 || isLastRevision(slot.revision))
        return false;
    return !slot.state || passesStateChecks(*slot.state, nullptr, ids);
}

// A cache file as found under its lock.
struct Found {
    bool exists = false;
    std::optional<NativeCacheSlot> slot; // when the file reads and decodes
    bool sound = false;                  // decodes and passes every read check
};

Found inspect(const QString& file, const QString& key, std::optional<KnownFile>& known)
{
    // Never through a symbolic link, never a FIFO or device, never more than the cap.
    const CappedRead read = readCapped(file, NativeCache::maxFileSize, Links::refuse);
    if (read.status == CappedRead::Status::systemError && read.error == ENOENT)
        return {};
    Found found{.exists = true, .slot = std::nullopt, .sound = false};
    if (!read.ok())
        return found;
    // The same bytes as last time are the same slot, and it passed: what this cache wrote itself
    // is read back on the next operation, once per replay page.
    if (known && known->bytes == read.bytes) {
        found.slot = known->slot;
        found.sound = true;
        return found;
    }
    try {
        found.slot = NativeCacheSlot::decode(read.bytes);
    } catch (const DecodeError&) {
        return found;
    }
    QHash<QString, qsizetype> ids;
    found.sound = passesReadChecks(*found.slot, key, ids);
    if (found.sound)
        known = KnownFile{read.bytes, *found.slot, {}, std::move(ids)};
    return found;
}

// The stored slot, none without a file; storage for a file that fails any check.
std::optional<NativeCacheSlot> readChecked(const Files& files, const QString& key, std::optional<KnownFile>& known)
{
    Found found = inspect(files.file, key, known);
    if (!found.exists)
        return std::nullopt;
    if (!found.sound)
        failStorage();
    return std::move(found.slot);
}

// Writes the slot, unless it holds a state the read checks refuse: such a file would fail every
// later operation of this cache until an expiry pass or a purge mends it.
//
// The events that the file last read or written holds unchanged (on each replay page, all but the
// page's) are neither validated nor written again: their text is taken from that file.
void write(const Files& files, NativeCacheSlot slot, std::optional<KnownFile>& known)
{
    const KnownFile* before = known ? &*known : nullptr;
    QHash<QString, qsizetype> ids;
    if (slot.state && !passesStateChecks(*slot.state, before, ids))
        failStorage();
    const auto reuse = [&](qsizetype i) -> QByteArrayView {
        const qsizetype index = sameIn(before, slot.state->events[i]);
        if (index < 0 || index >= before->spans.size())
            return {};
        const auto [offset, size] = before->spans[index];
        return QByteArrayView(before->bytes).sliced(offset, size);
    };
    NativeCacheSlot::EventSpans spans;
    QByteArray bytes = slot.encoded(reuse, spans);
    if (writeAtomically(files.file, bytes) != 0) {
        known.reset();
        failStorage();
    }
    // A revision at the end of the count is written, and then refused by every read.
    if (!isLastRevision(slot.revision))
        known = KnownFile{std::move(bytes), std::move(slot), std::move(spans), std::move(ids)};
    else
        known.reset();
}

// The frame of every operation: the folder, then the lock, then the body; any failure is ok false.
template <typename T, typename Body>
Outcome<T> transaction(const Files& files, Body body)
{
    try {
        if (makeFolders(files.folder) != 0)
            return {};
        FileLock lock;
        if (lock.acquire(files.lock) != 0)
            return {};
        return {true, body()};
    } catch (...) {
        return {};
    }
}

Outcome<std::optional<NativeCacheSlot>> loadWork(Files files, QString key, qint64 now, std::optional<KnownFile>* known)
{
    return transaction<std::optional<NativeCacheSlot>>(files, [&]() -> std::optional<NativeCacheSlot> {
        std::optional<NativeCacheSlot> slot = readChecked(files, key, *known);
        if (!slot || !slot->state)
            return slot;
        NativeCachedState pruned = *slot->state;
        pruned.prune(now);
        if (pruned == *slot->state)
            return slot;
        NativeCacheSlot next{key, slot->revision + 1, std::move(pruned)};
        write(files, next, *known);
        return next;
    });
}

Outcome<bool> commitWork(Files files, QString key, std::optional<qint64> expected,
                         std::optional<NativeCachedState> state, std::optional<KnownFile>* known)
{
    return transaction<bool>(files, [&] {
        const std::optional<NativeCacheSlot> slot = readChecked(files, key, *known);
        if (!slot) {
            if (expected)
                return false;
            write(files, {key, 0, std::move(state)}, *known);
            return true;
        }
        if (!expected || *expected != slot->revision)
            return false;
        write(files, {key, slot->revision + 1, std::move(state)}, *known);
        return true;
    });
}

Outcome<bool> purgeWork(Files files, QString key, std::optional<KnownFile>* known)
{
    return transaction<bool>(files, [&] {
        const Found found = inspect(files.file, key, *known);
        // A file that decodes but fails the checks is replaced too, or it would block every
        // operation of this cache for good; its count goes on where it can, else starts again.
        qint64 revision = 0;
        if (found.slot && found.slot->revision >= 0 && !isLastRevision(found.slot->revision))
            revision = found.slot->revision + 1;
        write(files, {key, revision, std::nullopt}, *known);
        return true;
    });
}

// One entry of the expiry pass, under its lock.
void expireEntry(const QString& file, const QString& lockFile, qint64 now)
{
    FileLock lock;
    if (lock.acquire(lockFile) != 0)
        throw NativeFailure(NativeFailure::storage);

    const CappedRead read = readCapped(file, NativeCache::maxFileSize, Links::refuse);
    switch (read.status) {
    case CappedRead::Status::systemError:
        if (read.error == ENOENT)
            return; // removed by another pass since the folder was listed
        throw FileError(FileError::Operation::read, read.error);
    case CappedRead::Status::notRegular:
        throw FileError(FileError::Operation::read, EINVAL);
    case CappedRead::Status::tooLarge:
        break;
    case CappedRead::Status::ok:
        try {
            NativeCacheSlot slot = NativeCacheSlot::decode(read.bytes);
            if (isLastRevision(slot.revision))
                break; // as unreadable as an undecodable file: no write can follow it
            if (!slot.state)
                return;
            // Nothing expired: the file stays as it is, so that a pass at rest writes nothing.
            NativeCachedState pruned = *slot.state;
            pruned.prune(now);
            if (pruned == *slot.state)
                return;
            slot.state = std::move(pruned);
            ++slot.revision;
            if (const int error = writeAtomically(file, slot.encoded()))
                throw FileError(FileError::Operation::write, error);
            return;
        } catch (const DecodeError&) {
            break;
        }
    }
    // Oversized or undecodable: only a regular file reaches this point. The lock file stays.
    if (const int error = removeFile(file))
        throw FileError(FileError::Operation::remove, error);
}

} // namespace

NativeCache::NativeCache(const QString& directory, const QString& origin, const QString& user,
                         const NativeScope& scope)
    : m_key(nativeDigest(origin + u'\n' + user + u'\n' + scope.workspace_id + u'\n' + scope.connection_id))
    , m_folder(directory)
    , m_file(directory + u'/' + m_key + u".json"_s)
    , m_lock(directory + u'/' + m_key + u".lock"_s)
{
    m_pool.setMaxThreadCount(1);
    // Its thread waits for the next operation instead of ending 30 s after the last one: between
    // two upkeep ticks at rest no thread wakes.
    m_pool.setExpiryTimeout(-1);
}

// The pool's destructor waits for queued operations to finish.
NativeCache::~NativeCache() = default;

void NativeCache::finishNow()
{
    m_pool.waitForDone();
    std::exchange(m_finishing, CancelToken()).cancelNow();
}

QCoro::Task<std::optional<NativeCacheSlot>> NativeCache::load(qint64 now)
{
    // The work is queued in a statement of its own: g++ 12 destroys the temporaries of a co_await
    // operand twice.
    const Files files{m_folder, m_file, m_lock};
    const QFuture<Outcome<std::optional<NativeCacheSlot>>> work =
        QtConcurrent::run(&m_pool, loadWork, files, m_key, now, &m_known);
    auto done = settled(work, m_finishing);
    co_await done;
    auto outcome = work.result();
    if (!outcome.ok)
        failStorage();
    co_return std::move(outcome.value);
}

QCoro::Task<bool> NativeCache::commit(std::optional<qint64> expected, std::optional<NativeCachedState> state)
{
    const Files files{m_folder, m_file, m_lock};
    const QFuture<Outcome<bool>> work =
        QtConcurrent::run(&m_pool, commitWork, files, m_key, expected, std::move(state), &m_known);
    auto done = settled(work, m_finishing);
    co_await done;
    auto outcome = work.result();
    if (!outcome.ok)
        failStorage();
    co_return outcome.value;
}

QCoro::Task<> NativeCache::purge()
{
    const Files files{m_folder, m_file, m_lock};
    const QFuture<Outcome<bool>> work = QtConcurrent::run(&m_pool, purgeWork, files, m_key, &m_known);
    auto done = settled(work, m_finishing);
    co_await done;
    auto outcome = work.result();
    if (!outcome.ok)
        failStorage();
}

void NativeCache::expireAll(const QString& directory, qint64 now)
{
    const QByteArray folder = QFile::encodeName(directory);
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throw FileError(FileError::Operation::list, errno);
    }

    // Listed first, visited after: a rewrite adds and renames entries in the folder.
    std::vector<QByteArray> names;
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        throw FileError(FileError::Operation::list, errno);
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // The last extension exactly "json", after a name of its own; hidden names included.
        if (name.size() > 5 && name.endsWith(".json"))
            names.push_back(name);
        errno = 0;
    }
    const int listError = errno;
    ::closedir(listing);
    if (listError != 0)
        throw FileError(FileError::Operation::list, listError);

    // Every entry is visited; the first failure is raised once the pass is over.
    std::exception_ptr first;
    for (const QByteArray& name : names) {
        const QByteArray base = folder + '/' + name.chopped(5);
        try {
            expireEntry(QFile::decodeName(base + ".json"), QFile::decodeName(base + ".lock"), now);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace trelbo
