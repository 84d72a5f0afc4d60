// A UUID value: canonical upper-case text out, either case in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class Uuid {
public:
    Uuid() = default; // The nil UUID.

    static Uuid random();
    // Accepts the canonical 36-character form in either case, nothing else.
    static std::optional<Uuid> parse(std::string_view text);

    // Canonical text with upper-case digits.
    std::string text() const;
    bool isNil() const;

    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> m_bytes {};
};

}

template<>
struct std::hash<vantrel::Uuid> {
    size_t operator()(const vantrel::Uuid& uuid) const noexcept
    {
        size_t hash = 1469598103934665603ull;
        for (auto byte : uuid.bytes())
            hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    }
};
