/*
 * Computes SHA-256 digests through OpenSSL's EVP interface. The constructor begins the digest,
 * update adds bytes in as many calls as needed, and hexDigest ends it and writes it in lower-case
 * hex. of and ofFile run this sequence over a text and a file, and isLowerHexDigest tests a text
 * for the same form.
 */
#include "updates/Sha256.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vantrel {

struct Sha256::Context {
    EVP_MD_CTX* context { EVP_MD_CTX_new() };
    ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256()
    : m_context(std::make_unique<Context>())
{
    EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr);
}

// These are defaulted here because destroying m_context needs the full definition of Context.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* bytes, size_t length)
{
    EVP_DigestUpdate(m_context->context, bytes, length);
}

// Finalizing ends the digest, so this is called once, after the last update. The 32 bytes become
// 64 characters, high half first: 0xa7 gives "a7".
std::string Sha256::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context, digest, &length);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int index = 0; index < length; ++index) {
        hex += digits[digest[index] >> 4];
        hex += digits[digest[index] & 0x0f];
    }
    return hex;
}

std::string Sha256::of(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.hexDigest();
}

std::optional<std::string> Sha256::ofFile(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, which gives
    // none.
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return std::nullopt;
    Sha256 hasher;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t count = read(descriptor, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            close(descriptor);
            return std::nullopt;
        }
        if (count == 0)
            break;
        hasher.update(buffer.data(), static_cast<size_t>(count));
    }
    close(descriptor);
    return hasher.hexDigest();
}

bool isLowerHexDigest(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}
