// Reading a PiPL resource: its properties by key, and the names a host
// shows and matches an effect by.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace kes {

struct Pipl {
    // Property data by four-character key as written ("name", "eMNA"), the
    // data cut to its length field.
    std::map<std::string, std::vector<uint8_t>> properties;

    // A Pascal-string property ("name", "catg", "eMNA"), or "" when absent.
    std::string text(const std::string& key) const;
    // A 32-bit little-endian property ("eVER", "eGLO"), or 0 when absent.
    uint32_t number(const std::string& key) const;
};

// Parses PiPL bytes; false when they are not a well-formed property list.
bool parse_pipl(const std::vector<uint8_t>& bytes, Pipl* out);

} // namespace kes
