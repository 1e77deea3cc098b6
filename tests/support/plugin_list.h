// The deliverables a build made, from the comma-separated list that the
// build passes to test programs as KES_PLUGINS. Needs nothing but the
// standard library, so programs without GoogleTest can use it too.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kes::test {

inline std::vector<std::string> split_plugin_list(const char* list)
{
    std::vector<std::string> out;
    std::stringstream names(list);
    std::string name;
    while (std::getline(names, name, ','))
        if (!name.empty())
            out.push_back(name);
    return out;
}

} // namespace kes::test
