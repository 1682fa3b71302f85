#pragma once

#include "platform/audio/audio_decoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// What the sound codec module and the program that loads it share: the module's file name, the
// names and types of its two entry points, and the functions behind them.
namespace trelbo::codec {

inline constexpr char moduleFileName[] = "trelbo_codec.so";

inline constexpr char decodeEntryName[] = "trelboDecodeSound";
using DecodeEntry = void (*)(QByteArrayView data, AudioDecoder::Limits limits, AudioDecoder::Result* out);

inline constexpr char convertEntryName[] = "trelboConvertPcm";
using ConvertEntry = bool (*)(const QByteArray& pcm, const PcmFormat& from, const PcmFormat& to, QByteArray* out);

// Inside the module only.
AudioDecoder::Result decode(QByteArrayView data, AudioDecoder::Limits limits);
std::optional<QByteArray> convertPcm(const QByteArray& pcm, const PcmFormat& from, const PcmFormat& to);

} // namespace trelbo::codec
