#include "tools/kesfx/media/sequence_pattern.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace kesfx {

bool parse_pattern(const std::string& path, SequencePattern* out)
{
    SequencePattern p;
    bool found = false;
    std::string* part = &p.prefix;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            *part += path[i];
            continue;
        }
        if (i + 1 < path.size() && path[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool zero = j < path.size() && path[j] == '0';
        if (zero)
            ++j;
        size_t digits = j;
        while (j < path.size() && isdigit(static_cast<unsigned char>(path[j])))
            ++j;
        if (found || j >= path.size() || path[j] != 'd' || j - digits > 2)
            return false;
        p.width = j > digits ? atoi(path.substr(digits, j - digits).c_str()) : 0;
        p.zero_pad = zero;
        found = true;
        part = &p.suffix;
        i = j;
    }
    if (!found || p.suffix.find('/') != std::string::npos)
        return false;
    *out = p;
    return true;
}

std::string format_frame(const SequencePattern& p, long number)
{
    if (!p.numbered)
        return p.prefix;
    std::string digits = std::to_string(number < 0 ? -number : number);
    std::string fill;
    size_t least = static_cast<size_t>(p.width) - (number < 0 ? 1 : 0);
    if (p.width > 0 && digits.size() < least)
        fill.assign(least - digits.size(), p.zero_pad ? '0' : ' ');
    std::string body = p.zero_pad ? (number < 0 ? "-" : "") + fill + digits
                                   : fill + (number < 0 ? "-" : "") + digits;
    return p.prefix + body + p.suffix;
}

std::vector<long> existing_frames(const SequencePattern& p)
{
    size_t slash = p.prefix.rfind('/');
    fs::path dir = slash == std::string::npos ? fs::path(".") : fs::path(p.prefix.substr(0, slash + 1));
    std::string dir_prefix = slash == std::string::npos ? "" : p.prefix.substr(0, slash + 1);
    std::string name_prefix = slash == std::string::npos ? p.prefix : p.prefix.substr(slash + 1);

    std::vector<long> numbers;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() <= name_prefix.size() + p.suffix.size() || name.compare(0, name_prefix.size(), name_prefix) ||
            name.compare(name.size() - p.suffix.size(), p.suffix.size(), p.suffix))
            continue;
        std::string middle = name.substr(name_prefix.size(), name.size() - name_prefix.size() - p.suffix.size());
        size_t start = middle.find_first_not_of(' ');
        if (start == std::string::npos || middle.size() - start > 9 ||
            !std::all_of(middle.begin() + start, middle.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)); }))
            continue;
        long n = atol(middle.c_str() + start);
        // Only the spelling the pattern gives: f_0007.png is frame 7 of
        // f_%04d.png, f_007.png is not.
        if (format_frame(p, n) == dir_prefix + name && entry.is_regular_file(ec))
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace kesfx
