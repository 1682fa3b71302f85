// The program's side of the sound codec module: found beside the program's own files
// (<executable's folder>/../lib/<executable name>/, in the build tree as when installed), loaded
// once, on the first call that needs it, from whichever thread makes it.

#include "build_settings.h"
#include "platform/audio/codec_module.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace trelbo {

namespace {

struct Codec {
    codec::DecodeEntry decode = nullptr;
    codec::ConvertEntry convert = nullptr;
};

const Codec& loaded()
{
    static const Codec codec = [] {
        Codec entries;
        // The executable's own path: a link to it, or a folder it is started from, changes nothing.
        const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        if (folder.isEmpty())
            return entries;
        const QString path = folder + QStringLiteral("/../lib/") + executableName.toString() + u'/'
                             + QLatin1String(codec::moduleFileName);
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return entries;
        entries.decode = reinterpret_cast<codec::DecodeEntry>(dlsym(module, codec::decodeEntryName));
        entries.convert = reinterpret_cast<codec::ConvertEntry>(dlsym(module, codec::convertEntryName));
        return entries;
    }();
    return codec;
}

} // namespace

AudioDecoder::Result AudioDecoder::decode(QByteArrayView data, Limits limits)
{
    Result result;
    if (const codec::DecodeEntry entry = loaded().decode)
        entry(data, limits, &result);
    return result;
}

std::optional<QByteArray> convertPcm(const QByteArray& pcm, const QAudioFormat& from, const QAudioFormat& to)
{
    const codec::ConvertEntry entry = loaded().convert;
    QByteArray out;
    if (entry == nullptr || !entry(pcm, from, to, &out))
        return std::nullopt;
    return out;
}

} // namespace trelbo
