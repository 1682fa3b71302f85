/*
 * Exercises the file helpers on real files inside a temporary folder that each test makes for
 * itself, and judges the outcome by modes, descriptors and folder listings as well as by return
 * values. Results are mostly errno values with 0 for success, so many failing cases name the exact
 * code they expect. Several tests also use writeAtomically to prepare their files, so a break
 * there shows up in the removal, reading and stamp tests too. The capped-read cases come from a
 * table whose kind string tells the test body what to place at the path.
 */
#include "platform/file_io.h"
#include "support/file_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// The mode is set with chmod because the mode given at creation is cut by the umask, while chmod
// is not. Small contents may still sit in QFile's buffer at that moment; they reach the file when
// it closes on return. A short write counts as failure and skips the chmod.
bool writeWithMode(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
           && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Growing an empty file with ftruncate gives it a size without writing data, and it reads back as
// zeros. A failed check returns from this helper only; the calling test goes on to its next
// statement.
void makeSparse(const QString& path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::ftruncate(fd, size), 0);
    ::close(fd);
}

} // namespace

class FileIo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void makeFoldersCreatesOwnerOnlyAndLeavesExistingAlone()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(u"existing"_s);
        QVERIFY(QDir().mkdir(existing));
        QVERIFY(::chmod(QFile::encodeName(existing).constData(), 0755) == 0);

        // The doubled and the trailing slash produce empty path parts, which must not count as
        // folders or errors. The folders to make are a, b and c.
        const QString deep = existing + u"/a//b/c/"_s;
        QCOMPARE(makeFolders(deep), 0);
        // A folder that was there before keeps its 0755, while each folder made on the way gets
        // 0700, the middle ones as well as the last.
        QCOMPARE(fileMode(existing), mode_t(0755));
        QCOMPARE(fileMode(existing + u"/a"_s), mode_t(0700));
        QCOMPARE(fileMode(existing + u"/a/b"_s), mode_t(0700));
        QCOMPARE(fileMode(existing + u"/a/b/c"_s), mode_t(0700));
        QCOMPARE(makeFolders(deep), 0); // again: nothing to do

        QFile file(dir.filePath(u"file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A plain file in the way gives ENOTDIR both as the last part of the path and as a parent
        // of it.
        QCOMPARE(makeFolders(file.fileName()), ENOTDIR);
        QCOMPARE(makeFolders(file.fileName() + u"/below"_s), ENOTDIR);
    }

    void writeAtomicallyIsOwnerOnlyEvenWithoutUmask()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"settings.json"_s);
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old content is longer than the new, so bytes left over from writing in place
            // would show in the comparison below. The old mode of 0644 likewise shows whether the
            // mode is carried over.
            old.write("old content that is longer");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        }
        {
            // With a umask of 0 nothing is masked, so the 0600 checked below has to come from the
            // write itself.
            const UmaskScope open(0);
            QCOMPARE(writeAtomically(target, "new"), 0);
        }
        QCOMPARE(fileMode(target), mode_t(0600));
        QFile read(target);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), QByteArray("new"));
        // The target must be the only entry: a temporary file used for the replacement may not
        // stay beside it.
        QCOMPARE(folderEntries(dir.path()),
                 QStringList{u"settings.json"_s});

        const QString fresh = dir.filePath(u"fresh"_s);
        // Empty content is valid and yields a file of zero bytes, not an error.
        QCOMPARE(writeAtomically(fresh, QByteArrayView()), 0);
        QCOMPARE(QFileInfo(fresh).size(), 0);
        QCOMPARE(fileMode(fresh), mode_t(0600));
    }

    void writeAtomicallyFailureLeavesNothingBehind()
    {
        QTemporaryDir dir;
        // A non-empty folder where the file should go: the rename fails.
        const QString target = dir.filePath(u"target"_s);
        QVERIFY(QDir().mkpath(target + u"/inside"_s));
        // The error code is left open here. What counts is that the listing shows no leftover and
        // that the folder in the way keeps its content.
        QVERIFY(writeAtomically(target, "data") != 0);
        QCOMPARE(folderEntries(dir.path()),
                 QStringList{u"target"_s});
        QVERIFY(QFileInfo(target + u"/inside"_s).isDir());

        // A missing parent folder is reported, not created.
        QCOMPARE(writeAtomically(dir.filePath(u"missing/file"_s), "data"), ENOENT);
    }

    void removeFile()
    {
        QTemporaryDir dir;
        // Inside this class the plain name means the test slot, so the function under test needs
        // its namespace. A file that is already missing counts as removed and gives 0.
        QCOMPARE(trelbo::removeFile(dir.filePath(u"missing"_s)), 0);
        QCOMPARE(writeAtomically(dir.filePath(u"file"_s), "x"), 0);
        QCOMPARE(trelbo::removeFile(dir.filePath(u"file"_s)), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath(u"file"_s)));
        QVERIFY(QDir().mkpath(dir.filePath(u"folder/inside"_s)));
        QVERIFY(trelbo::removeFile(dir.filePath(u"folder"_s)) != 0);
    }

    void moveFileIsOwnerOnlyAndNeverFollowsALink()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath(u"a"_s), to = dir.filePath(u"b"_s);
        QVERIFY(writeWithMode(from, "new", 0644));
        QVERIFY(writeWithMode(to, "old", 0600));
        // A plain rename would carry the source's 0644 over to the new name, so the 0600 below
        // shows that the move also narrows the mode.
        QCOMPARE(moveFile(from, to), 0);
        QCOMPARE(bytesOf(to), QByteArray("new"));
        QCOMPARE(fileMode(to), mode_t(0600));
        QVERIFY(!entryExists(from));

        // A link moves as the link; the file it names keeps its mode.
        const QString shared = dir.filePath(u"shared"_s);
        QVERIFY(writeWithMode(shared, "x", 0644));
        QVERIFY(QFile::link(shared, from));
        // A mode change that followed the link would turn the shared file's 0644 into 0600.
        QCOMPARE(moveFile(from, to), 0);
        QCOMPARE(QFileInfo(to).symLinkTarget(), shared);
        QCOMPARE(fileMode(shared), mode_t(0644));
        QCOMPARE(moveFile(dir.filePath(u"missing"_s), to), ENOENT);
    }

    // An errno is expected only in the systemError rows, and the size is 0 wherever the read is
    // refused.
    void readCapped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::addColumn<qint64>("size");
        using S = CappedRead::Status;
        QTest::newRow("empty") << u"sparse:0"_s << int(S::ok) << 0 << qint64(0);
        // The limit is inclusive: 1048576 bytes are read in full, while 1048577 give tooLarge and
        // no bytes.
        QTest::newRow("at the limit") << u"sparse:1048576"_s << int(S::ok) << 0 << qint64(1048576);
        QTest::newRow("one past the limit") << u"sparse:1048577"_s << int(S::tooLarge) << 0 << qint64(0);
        QTest::newRow("missing") << u"missing"_s << int(S::systemError) << ENOENT << qint64(0);
        QTest::newRow("folder") << u"folder"_s << int(S::notRegular) << 0 << qint64(0);
        // Opening a FIFO for reading normally blocks until a writer comes, so a plain blocking
        // open would hang this row.
        QTest::newRow("fifo without a writer") << u"fifo"_s << int(S::notRegular) << 0 << qint64(0);
        QTest::newRow("link followed") << u"link"_s << int(S::ok) << 0 << qint64(3);
        QTest::newRow("link refused") << u"link-refused"_s << int(S::systemError) << ELOOP << qint64(0);
    }

    void readCapped()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"subject"_s);
        Links links = Links::follow;
        if (kind.startsWith(u"sparse:")) {
            // The prefix is seven characters long, so "sparse:1048577" leaves 1048577 as the size.
            makeSparse(path, kind.mid(7).toLongLong());
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind.startsWith(u"link")) {
            // Both link kinds get the same link to a three-byte file; only the policy passed to
            // the read differs.
            QCOMPARE(writeAtomically(dir.filePath(u"real"_s), "abc"), 0);
            QVERIFY(QFile::link(dir.filePath(u"real"_s), path));
            if (kind == u"link-refused")
                links = Links::refuse;
        }
        const CappedRead read = trelbo::readCapped(path, 1048576, links);
        QCOMPARE(int(read.status), status);
        QCOMPARE(read.error, error);
        QCOMPARE(read.bytes.size(), size);
        if (kind == u"link")
            QCOMPARE(read.bytes, QByteArray("abc"));
    }

    void fileLock()
    {
        const UmaskScope mask(022);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"cache.lock"_s);
        const QByteArray native = QFile::encodeName(path);
        // Whether another descriptor of the same process could take the lock now.
        const auto free = [&] {
            const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
            // A flock lock belongs to the open file description, so this second open competes with
            // the holder even within one process. LOCK_NB makes the probe answer at once, and the
            // close gives back a lock it took.
            const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            return taken;
        };

        FileLock lock;
        QCOMPARE(lock.acquire(path), 0);
        QVERIFY(lock.held());
        // Under the umask of 022 a file created with 0666 would end up as 0644, so 0600 shows that
        // the narrow mode was asked for.
        QCOMPARE(fileMode(path), mode_t(0600));
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(!free());

        // Not inherited by a child process: the descriptor closes on exec.
        int flags = -1;
        for (const QFileInfo& entry : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::Files | QDir::System)) {
            // The entries in this folder are links to the resolved paths of open files, so the
            // lock's path is made canonical before comparing. The entry's name is the descriptor
            // number.
            if (entry.symLinkTarget() == QFileInfo(path).canonicalFilePath())
                flags = ::fcntl(entry.fileName().toInt(), F_GETFD);
        }
        // If no descriptor matched, flags is still -1 and this fails too.
        QCOMPARE(flags, FD_CLOEXEC);

        FileLock moved = std::move(lock);
        // A move hands the lock over without letting go of it: the old object holds nothing and
        // the probe still finds the lock taken.
        QVERIFY(!lock.held() && moved.held());
        QVERIFY(!free());
        moved.release();
        QVERIFY(free());
        QVERIFY(entryExists(path)); // a lock file stays

        // Never through a symbolic link, dangling or not.
        const QString target = dir.filePath(u"target"_s);
        QVERIFY(QFile::link(target, dir.filePath(u"link.lock"_s)));
        FileLock linked;
        QCOMPARE(linked.acquire(dir.filePath(u"link.lock"_s)), ELOOP);
        QVERIFY(!linked.held());
        // Creating the lock through the dangling link would have made this file.
        QVERIFY(!entryExists(target));
        QCOMPARE(linked.acquire(dir.filePath(u"missing/x.lock"_s)), ENOENT);

        const FileError error(FileError::Operation::read, ELOOP);
        QCOMPARE(QByteArray(error.what()), QByteArray("read: Too many levels of symbolic links"));
        QCOMPARE(error.error(), ELOOP);
    }

    void fileStampFollowsContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"f"_s);
        QVERIFY(!fileStamp(path));
        QCOMPARE(writeAtomically(path, "abc"), 0);
        const auto first = fileStamp(path);
        QVERIFY(first);
        QCOMPARE(first->size, 3);
        // UTIME_OMIT leaves the access time as it is; the second entry sets the modification time,
        // down to the nanosecond.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        const auto second = fileStamp(path);
        QCOMPARE(second->modifiedSeconds, 1'600'000'000);
        QCOMPARE(second->modifiedNanoseconds, 123456789);
        // Content and size are the same in both stamps, so the modification time alone must make
        // them differ.
        QVERIFY(!(*first == *second));
    }
};

QTEST_GUILESS_MAIN(FileIo)
#include "tst_file_io.moc"
