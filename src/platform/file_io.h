#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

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
