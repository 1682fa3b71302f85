#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <memory>
#include <optional>

struct evp_pkey_st;

namespace trelbo {

// An Ed25519 public key that checks signatures of update downloads, on OpenSSL's libcrypto. A
// signature counts only when OpenSSL answers exactly 1 (0 is a bad signature, below 0 an error).
class Ed25519Key {
public:
    static constexpr qsizetype keyLength = 32;
    static constexpr qsizetype signatureLength = 64;

    // None unless `raw` is 32 bytes that OpenSSL takes as a key.
    static std::optional<Ed25519Key> fromRaw(QByteArrayView raw);

    bool verify(QByteArrayView message, QByteArrayView signature) const;
    // The same over the whole content of an open file, mapped into memory (Ed25519 reads the
    // message twice, so it cannot be streamed).
    bool verifyFile(int fd, QByteArrayView signature) const;

private:
    explicit Ed25519Key(std::shared_ptr<evp_pkey_st> key) : m_key(std::move(key)) {}

    std::shared_ptr<evp_pkey_st> m_key;
};

} // namespace trelbo
