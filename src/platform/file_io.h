#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <optional>
#include <utility>

// Owner-only file primitives on plain POSIX calls. Results carry errno values instead of
// exceptions; 0 means success. Paths are file-system paths, encoded with QFile::encodeName.
namespace trelbo {

// The errno of a failed system call, as a value that results can carry beside their own errors.
struct SystemError {
    int code = 0;
    bool operator==(const SystemError&) const = default;
};

// Creates `path` and every missing folder above it with mode 0700 (one mkdir per component).
// Folders that exist are left untouched. ENOTDIR when a component is not a folder.
[[nodiscard]] int makeFolders(const QString& path);

// Replaces the file at `path` with `data`: a temporary ".<name>.XXXXXX" beside it (0600 from
// creation), every byte written, fsync, fchmod 0600, rename over the target. On failure the
// temporary file is removed and the target keeps its previous content. The folder must exist.
[[nodiscard]] int writeAtomically(const QString& path, QByteArrayView data);

// Renames `from` to `to`, replacing whatever file stood there, and makes the moved file
// owner-only (0600); a symbolic link is moved as the link and left as it is.
[[nodiscard]] int moveFile(const QString& from, const QString& to);

// Deletes the file at `path`; a missing file is no error. A folder gives EISDIR.
[[nodiscard]] int removeFile(const QString& path);

// The outcome of readCapped.
struct CappedRead {
    enum class Status { ok, systemError, notRegular, tooLarge };
    Status status = Status::ok;
    int error = 0;      // errno when status is systemError
    QByteArray bytes;   // the file's content when status is ok

    bool ok() const { return status == Status::ok; }
};

enum class Links { follow, refuse };

// Reads a regular file of at most `limit` bytes without ever blocking on a FIFO or device: the
// file is opened non-blocking and checked through its descriptor, so what is checked is what is
// read. A file that grows past the limit while being read is tooLarge too.
CappedRead readCapped(const QString& path, qint64 limit, Links links = Links::follow);

// An exclusive flock(2) on a lock file, held until release() or destruction. The file is opened
// read-write, created 0600 when missing, never through a symbolic link in its place (ELOOP) and
// never inherited by a child process. flock excludes two descriptors of one process as well as two
// processes, unlike fcntl locks. A lock file is only opened and locked, never written or removed:
// the data file it guards is replaced by rename, so it cannot carry the lock itself.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path` and waits as long as another holder keeps the lock. 0 or an errno value; on
    // failure nothing is held. A held lock is released first.
    [[nodiscard]] int acquire(const QString& path);

    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

// A failed file operation where a caller needs more than an errno value: which step failed and
// its errno. For callers and logs, never shown to users as it stands.
class FileError : public std::exception {
public:
    enum class Operation : quint8 { list, lock, read, remove, write };

    FileError(Operation operation, int error);

    Operation operation() const { return m_operation; }
    int error() const { return m_error; }
    // "read: Too many levels of symbolic links".
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Operation m_operation;
    int m_error;
    QByteArray m_what;
};

// Identity of a file's content for caches: size and modification time with nanoseconds, read
// with stat (links followed).
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// None when stat fails (a missing file, for one).
std::optional<FileStamp> fileStamp(const QString& path);

} // namespace trelbo
