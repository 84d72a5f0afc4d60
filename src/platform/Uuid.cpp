#include "platform/Uuid.h"

#include <glib.h>

namespace vantrel {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

Uuid Uuid::random()
{
    Uuid uuid;
    // Version 4 from the system's secure random source.
    if (!g_file_test("/dev/urandom", G_FILE_TEST_EXISTS)) {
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
