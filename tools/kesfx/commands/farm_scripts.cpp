#include "tools/kesfx/commands/farm_scripts.h"

#include <stdio.h>

namespace kesfx {

std::string shell_quote(const std::string& word)
{
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                "_-+=/.,:@%") == std::string::npos)
        return word;
    // Inside single quotes sh takes every byte as it is, line ends too;
    // a quote itself ends them, is given escaped, and they start again.
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string command_text(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + shell_quote(w);
    return line;
}

std::string comment(const std::string& text)
{
    return "# " + printable(text) + "\n";
}

std::string printable(const std::string& text)
{
    std::string line;
    for (unsigned char c : text) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            line += hex;
        } else
            line += static_cast<char>(c);
    }
    return line;
}

} // namespace kesfx
