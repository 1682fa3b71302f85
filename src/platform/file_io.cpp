/*
 * Wraps POSIX file calls for Qt paths and reports failures as errno values, with 0 for success,
 * instead of throwing. Writing goes through a temporary file that is renamed over the target,
 * reading is bounded by a limit checked before and during the read, and a lock lives as long as
 * its descriptor stays open. FileError turns an operation and such an errno value into text.
 */
#include "platform/file_io.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelbo {

namespace {

// close() may overwrite errno, and the callers read it afterwards for their result.
void closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// A signal can interrupt open() before it has done anything, so EINTR means trying again; other
// failures return -1 with errno set.
int openRetrying(const QByteArray& path, int flags)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int makeFolders(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return ENOENT;
    struct stat info {};
    // stat follows links, so a link to a folder counts as the folder.
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;

    // One mkdir per component, from the top: folders that exist keep their mode.
    qsizetype end = 0;
    while (end < native.size()) {
        // Searching from end + 1 passes the slash found last and a leading one: "/a/b" yields
        // "/a", then "/a/b".
        end = native.indexOf('/', end + 1);
        if (end < 0)
            end = native.size();
        const QByteArray prefix = native.left(end);
        // In "a//b" the second slash yields the prefix "a/", whose folder was dealt with one step
        // earlier.
        if (prefix.endsWith('/'))
            continue; // a repeated "/"
        if (::mkdir(prefix.constData(), 0700) == 0)
            continue;
        const int error = errno;
        // EEXIST is expected for the upper folders, and for one that another process makes at the
        // same moment; the stat below then tells a folder from a file.
        if (error != EEXIST)
            return error;
        if (::stat(prefix.constData(), &info) != 0)
            return errno;
        if (!S_ISDIR(info.st_mode))
            return ENOTDIR;
    }
    return 0;
}

int writeAtomically(const QString& path, QByteArrayView data)
{
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    // The temporary file goes into the target's own folder, because rename cannot cross file
    // systems.
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    if (name.isEmpty())
        return EISDIR;
    // The random suffix keeps the temporary name from ending like the target ("x.json").
    QByteArray temporary = folder + '.' + name + ".XXXXXX";

    // mkostemp writes the chosen name over the X's in the buffer, so from here `temporary` names
    // the real file. If it fails there is nothing to remove.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;

    int error = 0;
    const char* next = data.data();
    qsizetype left = data.size();
    // write() may take only part of the data: the pointer moves on by what was taken, and an
    // interrupted call repeats with the same rest.
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        next += written;
        left -= written;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && ::fchmod(fd, 0600) != 0)
        error = errno;
    // close() comes first in the condition so that it runs after an earlier error too. On Linux
    // the descriptor is gone even after EINTR, so that is no failure and must not be retried.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    // Whatever step failed, the target still has its old content and only the temporary file has
    // to go.
    if (error != 0)
        ::unlink(temporary.constData());
    return error;
}

int moveFile(const QString& from, const QString& to)
{
    const QByteArray target = QFile::encodeName(to);
    if (::rename(QFile::encodeName(from).constData(), target.constData()) != 0)
        return errno;
    // Through a descriptor of the file itself: a link is never followed to someone else's file.
    const int fd = openRetrying(target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // ELOOP means that the moved entry is itself a link: it has been moved and its mode is left
    // alone.
    if (fd < 0)
        return errno == ELOOP ? 0 : errno;
    // An error here is returned although the move has already happened.
    const int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int removeFile(const QString& path)
{
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

CappedRead readCapped(const QString& path, qint64 limit, Links links)
{
    CappedRead result;
    const auto fail = [&](CappedRead::Status status, int error = 0) {
        result.status = status;
        result.error = error;
        result.bytes.clear();
        return result;
    };

    // Without O_NONBLOCK, opening a pipe would wait for a writer before the check for a regular
    // file could refuse it.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = openRetrying(QFile::encodeName(path), flags);
    if (fd < 0)
        return fail(CappedRead::Status::systemError, errno);

    struct stat info {};
    // Asks about the open descriptor, so the answer holds for the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        closeKeepingErrno(fd);
        return fail(CappedRead::Status::systemError, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(CappedRead::Status::notRegular);
    }
    if (info.st_size > limit) {
        ::close(fd);
        return fail(CappedRead::Status::tooLarge);
    }

    // One byte past the limit tells a file that grew while we read it.
    const qint64 cap = limit + 1;
    // One spare byte lets the end show without growing the buffer: a file of 10 bytes gets 11, the
    // first read fills 10 and the next returns 0.
    result.bytes.resize(qsizetype(std::min<qint64>(qint64(info.st_size) + 1, cap)));
    qint64 total = 0;
    for (;;) {
        if (total == result.bytes.size()) {
            if (total >= cap)
                break;
            // Reached when the file holds more than its reported size; the buffer about doubles,
            // but never beyond `cap`.
            result.bytes.resize(qsizetype(std::min<qint64>(total * 2 + 4096, cap)));
        }
        const ssize_t got = ::read(fd, result.bytes.data() + total, size_t(result.bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            closeKeepingErrno(fd);
            return fail(CappedRead::Status::systemError, errno);
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    // With a limit of 10 the loop stops at 11 bytes at most, and the eleventh proves the file too
    // large.
    if (total > limit)
        return fail(CappedRead::Status::tooLarge);
    result.bytes.resize(qsizetype(total));
    return result;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    // Without this test, assigning a lock to itself would release it. The exchange leaves `other`
    // with -1, so only one object closes the descriptor.
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Gives up a lock already held before trying, so after a failure nothing is held.
int FileLock::acquire(const QString& path)
{
    release();
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    int locked;
    do {
        // Waits until other holders let go. flock is advisory: it keeps out only those who lock
        // the same file too.
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

void FileLock::release()
{
    // Closing the only descriptor of the open file drops the flock with it.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

namespace {
const char* operationName(FileError::Operation operation)
{
    switch (operation) {
    case FileError::Operation::list: return "list";
    case FileError::Operation::lock: return "lock";
    case FileError::Operation::read: return "read";
    case FileError::Operation::remove: return "remove";
    case FileError::Operation::write: return "write";
    }
    return "file";
}
} // namespace

FileError::FileError(Operation operation, int error) : m_operation(operation), m_error(error)
{
    // strerrordesc_np, unlike strerror, is safe on any thread.
    const char* description = ::strerrordesc_np(error);
    m_what = QByteArray(operationName(operation)) + ": "
           + (description ? QByteArray(description) : "error " + QByteArray::number(error));
}

// Any failure of stat gives no stamp, not only a missing file. The nanoseconds can tell apart two
// writes of equal size within one second.
std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

} // namespace trelbo
