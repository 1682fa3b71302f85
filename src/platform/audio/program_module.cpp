/*
 * Builds a module's path from the running executable's real folder and loads it with dlopen.
 */
#include "platform/audio/program_module.h"

#include "build_settings.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace trelbo {

void* openProgramModule(const char* fileName)
{
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (folder.isEmpty())
        return nullptr;
    const QString path = folder + QStringLiteral("/../lib/") + executableName.toString() + u'/' + QLatin1String(fileName);
    // RTLD_NOW makes an unresolved function fail here, as nullptr, rather than at its first call.
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace trelbo
