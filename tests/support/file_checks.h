#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace trelbo {

// The permission bits of `path` itself (links not followed); 0 when it does not exist.
inline mode_t fileMode(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every name in `folder`, hidden ones included.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace trelbo
