// SHA-256 through OpenSSL, fed piece by piece, written as 64 lower-case
// hexadecimal digits.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(const void* bytes, size_t length);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed so far; the hasher is then spent.
    std::string hexDigest();

    static std::string of(std::string_view bytes);
    // The digest of a file's content; none when it cannot be read.
    static std::optional<std::string> ofFile(const std::string& path);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Whether `text` is exactly 64 characters of "0123456789abcdef".
bool isLowerHexDigest(std::string_view text);

}
