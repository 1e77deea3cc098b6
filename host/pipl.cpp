#include "host/pipl.h"

#include <algorithm>

namespace kes {

namespace {

uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Four-character codes are stored as little-endian numbers: reversed.
std::string fourcc(const uint8_t* p)
{
    return {static_cast<char>(p[3]), static_cast<char>(p[2]), static_cast<char>(p[1]),
            static_cast<char>(p[0])};
}

} // namespace

bool parse_pipl(const std::vector<uint8_t>& bytes, Pipl* out)
{
    const size_t header = 10; // 16-bit version, 32-bit reserved, 32-bit count
    if (bytes.size() < header || bytes[0] != 1 || bytes[1] != 0)
        return false;
    uint32_t count = le32(&bytes[6]);
    size_t at = header;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 16 || fourcc(&bytes[at]) != "8BIM")
            return false;
        std::string key = fourcc(&bytes[at + 4]);
        uint32_t length = le32(&bytes[at + 12]);
        at += 16;
        if (bytes.size() - at < length)
            return false;
        out->properties[key].assign(bytes.begin() + at, bytes.begin() + at + length);
        size_t padded = (static_cast<size_t>(length) + 3) / 4 * 4;
        at = std::min(bytes.size(), at + padded);
    }
    return true;
}

std::string Pipl::text(const std::string& key) const
{
    auto it = properties.find(key);
    if (it == properties.end() || it->second.empty())
        return "";
    size_t n = std::min<size_t>(it->second[0], it->second.size() - 1);
    return std::string(it->second.begin() + 1, it->second.begin() + 1 + n);
}

uint32_t Pipl::number(const std::string& key) const
{
    auto it = properties.find(key);
    return it == properties.end() || it->second.size() < 4 ? 0 : le32(it->second.data());
}

} // namespace kes
