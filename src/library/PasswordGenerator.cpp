/*
 * Builds a random password from the kernel's random source. fillRandom() supplies bytes,
 * uniformIndex() turns them into an unbiased index, and generatePassword() picks characters with
 * it. A failure at any level travels up and ends as an empty string, never as a partly random
 * password.
 */
#include "library/PasswordGenerator.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/random.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr std::string_view lowerLetters = "abcdefghijkmnopqrstuvwxyz";
constexpr std::string_view upperLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::string_view digits = "23456789";

// getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on from
// `filled`. The device fallback continues from the same point and keeps the bytes already drawn.
bool fillRandom(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < size) {
        ssize_t count = getrandom(bytes + filled, size - filled, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += static_cast<size_t>(count);
    }
    if (filled == size)
        return true;
    // Kernels without getrandom still have the device.
    int device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (device < 0)
        return false;
    while (filled < size) {
        ssize_t count = read(device, bytes + filled, size - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += static_cast<size_t>(count);
    }
    close(device);
    return filled == size;
}

// A uniform index below `count`, rejecting the values that would favour the
// low indices.
std::optional<size_t> uniformIndex(size_t count)
{
    // For the pool of 57 characters, 2^32 leaves a remainder of 25, so the limit is 4294967271 and
    // the top 25 values are drawn again. `count` must not be zero.
    const uint64_t range = uint64_t(1) << 32;
    const uint64_t limit = range - range % count;
    for (;;) {
        uint32_t value = 0;
        if (!fillRandom(&value, sizeof(value)))
            return std::nullopt;
        if (value < limit)
            return value % count;
    }
}

}

std::string generatePassword()
{
    // 25 lower-case letters, 24 upper-case letters and 8 digits.
    const std::string pool = std::string(lowerLetters) + std::string(upperLetters) + std::string(digits);
    std::string groups[3];
    for (auto& group : groups) {
        for (int i = 0; i < 6; ++i) {
            auto index = uniformIndex(pool.size());
            if (!index)
                return {};
            group.push_back(pool[*index]);
        }
    }
    auto upper = uniformIndex(upperLetters.size());
    auto digit = uniformIndex(digits.size());
    if (!upper || !digit)
        return {};
    // Overwriting fixed places guarantees both kinds whatever was drawn. The third group starts
    // after two groups and two dashes, at character 15.
    groups[0].back() = upperLetters[*upper];
    groups[2].front() = digits[*digit];
    return groups[0] + "-" + groups[1] + "-" + groups[2];
}

}
