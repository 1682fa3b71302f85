#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace trelbo {

// An Ed25519 public key that checks signatures of update downloads, on OpenSSL's libcrypto. A
// signature counts only when OpenSSL answers exactly 1 (0 is a bad signature, below 0 an error;
// a key OpenSSL does not take, or no libcrypto, verifies nothing). libcrypto is loaded with the
// first check, so that a run that never checks for updates never maps it.
class Ed25519Key {
public:
    static constexpr qsizetype keyLength = 32;
    static constexpr qsizetype signatureLength = 64;

    // None unless `raw` is 32 bytes.
    static std::optional<Ed25519Key> fromRaw(QByteArrayView raw);

    bool verify(QByteArrayView message, QByteArrayView signature) const;
    // The same over the whole content of an open file, mapped into memory (Ed25519 reads the
    // message twice, so it cannot be streamed).
    bool verifyFile(int fd, QByteArrayView signature) const;

private:
    explicit Ed25519Key(QByteArray raw) : m_raw(std::move(raw)) {}

    QByteArray m_raw;
};

} // namespace trelbo
