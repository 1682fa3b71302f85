#include "app/controls/ed25519_key.h"

#include <openssl/evp.h>

#include <sys/mman.h>
#include <sys/stat.h>

namespace trelbo {

std::optional<Ed25519Key> Ed25519Key::fromRaw(QByteArrayView raw)
{
    if (raw.size() != keyLength)
        return std::nullopt;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(raw.data()), std::size_t(raw.size()));
    if (!key)
        return std::nullopt;
    return Ed25519Key(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

bool Ed25519Key::verify(QByteArrayView message, QByteArrayView signature) const
{
    if (signature.size() != signatureLength)
        return false;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return false;
    // One shot: OpenSSL refuses EVP_DigestVerifyUpdate for Ed25519.
    static const unsigned char empty = 0;
    const auto* data = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(message.data());
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            std::size_t(signature.size()), data, std::size_t(message.size()))
           == 1;
}

bool Ed25519Key::verifyFile(int fd, QByteArrayView signature) const
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
    const auto size = std::size_t(info.st_size);
    if (size == 0)
        return verify(QByteArrayView(), signature);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const bool valid = verify(QByteArrayView(static_cast<const char*>(mapped), qsizetype(size)), signature);
    ::munmap(mapped, size);
    return valid;
}

} // namespace trelbo
