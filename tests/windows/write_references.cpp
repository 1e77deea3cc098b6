// Renders the battery with the Linux plug-ins and keeps the results, which
// the Windows build must reproduce under wine:
//   kes_battery_references OUT_DIR PLUGIN.so...
// writes OUT_DIR/<Deliverable>.battery for each plug-in.
#include <stdio.h>

#include <filesystem>
#include <string>

#include "host/plugin_library.h"
#include "tests/windows/battery.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUT_DIR PLUGIN.so...\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        std::string name = path.substr(path.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        kes::PluginLibrary library;
        std::string error;
        std::vector<kes::battery::Rendered> rendered;
        if (!library.open(path, &error) || !kes::battery::render_all(library.entry(), &rendered, &error)) {
            fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        if (!kes::battery::write_file(dir + "/" + name + ".battery", rendered)) {
            fprintf(stderr, "cannot write %s/%s.battery\n", dir.c_str(), name.c_str());
            return 1;
        }
        printf("%s: %zu renders\n", name.c_str(), rendered.size());
    }
    return 0;
}
