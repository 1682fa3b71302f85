/*
 * Checks Ed25519 signatures through functions taken from libcrypto at run time. Both public checks
 * end in verify, which gets its function table from crypto(); the first call loads the library and
 * later calls reuse the outcome, even a failed load. Each check builds and frees its own OpenSSL
 * key and context, so a key object holds only its 32 raw bytes.
 */
#include "app/controls/ed25519_key.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>

namespace trelbo {

namespace {

// Two steps are needed: # does not expand its argument, so the outer macro first turns
// OPENSSL_VERSION_MAJOR into its number. With major version 3 the name becomes "libcrypto.so.3".
#define TRELBO_TEXT(x) #x
#define TRELBO_NUMBER_TEXT(x) TRELBO_TEXT(x)

// The few functions of libcrypto a check needs, from the library loaded on first use (the one this
// program was built against); all null when it cannot be loaded.
struct Crypto {
    // decltype takes only the types from the OpenSSL headers, which creates no link-time
    // dependency.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;

    bool loaded() const { return newRawPublicKey && freeKey && newContext && freeContext && verifyInit && verify; }
};

const Crypto& crypto()
{
    static const Crypto functions = [] {
        Crypto c;
        // The handle is never closed, as the function pointers must stay valid to the end of the
        // program.
        void* library = dlopen("libcrypto.so." TRELBO_NUMBER_TEXT(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return c;
        const auto resolve = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        };
        resolve(c.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        resolve(c.freeKey, "EVP_PKEY_free");
        resolve(c.newContext, "EVP_MD_CTX_new");
        resolve(c.freeContext, "EVP_MD_CTX_free");
        resolve(c.verifyInit, "EVP_DigestVerifyInit");
        resolve(c.verify, "EVP_DigestVerify");
        return c;
    }();
    return functions;
}

} // namespace

std::optional<Ed25519Key> Ed25519Key::fromRaw(QByteArrayView raw)
{
    if (raw.size() != keyLength)
        return std::nullopt;
    return Ed25519Key(raw.toByteArray());
}

bool Ed25519Key::verify(QByteArrayView message, QByteArrayView signature) const
{
    if (signature.size() != signatureLength)
        return false;
    const Crypto& c = crypto();
    if (!c.loaded())
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(c.freeKey)> key(
        c.newRawPublicKey(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(m_raw.constData()),
                          std::size_t(m_raw.size())),
        c.freeKey);
    const std::unique_ptr<EVP_MD_CTX, decltype(c.freeContext)> context(c.newContext(), c.freeContext);
    // The digest argument stays null because Ed25519 does its own hashing.
    if (!key || !context || c.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // One shot: OpenSSL refuses EVP_DigestVerifyUpdate for Ed25519.
    static const unsigned char empty = 0;
    const auto* data = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(message.data());
    return c.verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                    std::size_t(signature.size()), data, std::size_t(message.size()))
           == 1;
}

bool Ed25519Key::verifyFile(int fd, QByteArrayView signature) const
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
    const auto size = std::size_t(info.st_size);
    // mmap refuses a length of 0, so an empty file is checked as an empty message.
    if (size == 0)
        return verify(QByteArrayView(), signature);
    // Maps from offset 0 whatever the descriptor's position, so a file just written needs no
    // rewind.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const bool valid = verify(QByteArrayView(static_cast<const char*>(mapped), qsizetype(size)), signature);
    ::munmap(mapped, size);
    return valid;
}

} // namespace trelbo
