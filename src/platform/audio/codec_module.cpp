// The sound codec module's entry points: everything else in the module stays hidden.

#include "platform/audio/codec_module.h"

#include <type_traits>

using namespace trelbo;

// Unmangled, so that it can be found under the name in decodeEntryName.
extern "C" Q_DECL_EXPORT void trelboDecodeSound(QByteArrayView data, AudioDecoder::Limits limits,
                                                AudioDecoder::Result* out)
{
    *out = codec::decode(data, limits);
}

// On false, `out` keeps what it held: it is written only after a conversion has succeeded.
extern "C" Q_DECL_EXPORT bool trelboConvertPcm(const QByteArray& pcm, const PcmFormat& from, const PcmFormat& to,
                                               QByteArray* out)
{
    std::optional<QByteArray> converted = codec::convertPcm(pcm, from, to);
    if (!converted)
        return false;
    *out = std::move(*converted);
    return true;
}

// A symbol looked up by name carries no type, so a signature that drifts from the header's alias
// must stop the build here.
static_assert(std::is_same_v<decltype(&trelboDecodeSound), codec::DecodeEntry>);
static_assert(std::is_same_v<decltype(&trelboConvertPcm), codec::ConvertEntry>);
