#include "platform/Uuid.h"

#include <glib.h>

#include <sys/random.h>

namespace vantrel {

namespace {

// A table rather than range tests: every stored record carries a UUID, and
// random hex digits defeat the branch predictor when a large file is read.
constexpr std::array<int8_t, 256> hexValues = [] {
    std::array<int8_t, 256> values {};
    values.fill(-1);
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<int8_t>(10 + i);
        values['A' + i] = static_cast<int8_t>(10 + i);
    }
    return values;
}();

int hexValue(char c)
{
    return hexValues[static_cast<unsigned char>(c)];
}

}

Uuid Uuid::random()
{
    Uuid uuid;
    // Version 4 from the system's secure random source. getrandom() costs one
    // system call, where opening /dev/urandom for every id made restoring a
    // large session slow (every restored tab gets a new id).
    if (getrandom(uuid.m_bytes.data(), uuid.m_bytes.size(), 0) == static_cast<ssize_t>(uuid.m_bytes.size())) {
        // Filled.
    } else if (!g_file_test("/dev/urandom", G_FILE_TEST_EXISTS)) {
        for (auto& byte : uuid.m_bytes)
            byte = static_cast<uint8_t>(g_random_int_range(0, 256));
    } else {
        FILE* source = fopen("/dev/urandom", "rb");
        size_t read = source ? fread(uuid.m_bytes.data(), 1, uuid.m_bytes.size(), source) : 0;
        if (source)
            fclose(source);
        if (read != uuid.m_bytes.size()) {
            for (auto& byte : uuid.m_bytes)
                byte = static_cast<uint8_t>(g_random_int_range(0, 256));
        }
    }
    uuid.m_bytes[6] = (uuid.m_bytes[6] & 0x0F) | 0x40;
    uuid.m_bytes[8] = (uuid.m_bytes[8] & 0x3F) | 0x80;
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    Uuid uuid;
    size_t byteIndex = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        uuid.m_bytes[byteIndex++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::text() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            result.push_back('-');
        result.push_back(digits[m_bytes[i] >> 4]);
        result.push_back(digits[m_bytes[i] & 0x0F]);
    }
    return result;
}

bool Uuid::isNil() const
{
    for (auto byte : m_bytes) {
        if (byte)
            return false;
    }
    return true;
}

}
