// The Windows build of our host driving the Windows plug-ins, run under
// wine: LoadLibrary, GetProcAddress("main"), then the same battery as on
// Linux, whose results must come out byte for byte the same.
//   kes_wine_battery.exe PLUGIN_DIR REFERENCE_DIR
// Prints one line per check and plug-in and exits non-zero when one failed.
// (A plain harness: GoogleTest needs a thread model that this toolchain's
// runtime lacks.)
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/plugin_library.h"
#include "tests/windows/battery.h"

namespace kes::test {
namespace {

std::string g_plugin_dir;
std::string g_reference_dir;

// What one check of one plug-in found wrong; empty when it passed.
using Failures = std::vector<std::string>;

// A path as Windows programs see the Unix file system under wine: drive Z:.
std::string windows_path(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path.rfind('\\', 0) == 0 ? "Z:" + path : path;
}

std::vector<std::string> deliverables()
{
    std::vector<std::string> out;
    std::stringstream list(KES_PLUGINS);
    std::string name;
    while (std::getline(list, name, ','))
        if (!name.empty())
            out.push_back(name);
    return out;
}

std::string plugin_file(const std::string& deliverable)
{
    return g_plugin_dir + "\\" + deliverable + ".AEX";
}

std::string describe_difference(const Image& got, const Image& want)
{
    if (got.width != want.width || got.height != want.height || got.rowbytes != want.rowbytes)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    for (size_t i = 0; i < got.bytes.size(); ++i)
        if (got.bytes[i] != want.bytes[i]) {
            size_t y = i / got.rowbytes, x = (i % got.rowbytes) / 4, c = i % 4;
            return "first difference at x=" + std::to_string(x) + " y=" + std::to_string(y) + " byte " +
                   std::to_string(c) + ": " + std::to_string(got.bytes[i]) + ", Linux " + std::to_string(want.bytes[i]);
        }
    return "";
}

// Every render of the battery equals the Linux build's. The library is
// loaded afresh, so module-wide state starts as it did on Linux.
void renders_like_linux(const std::string& name, Failures* failures)
{
    std::vector<battery::Rendered> expected, got;
    if (!battery::read_file(g_reference_dir + "\\" + name + ".battery", &expected)) {
        failures->push_back("no Linux results");
        return;
    }
    PluginLibrary library;
    std::string error;
    if (!library.open(plugin_file(name), &error) || !battery::render_all(library.entry(), &got, &error)) {
        failures->push_back(error);
        return;
    }
    if (got.size() != expected.size()) {
        failures->push_back(std::to_string(got.size()) + " renders, Linux " + std::to_string(expected.size()));
        return;
    }
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        std::string difference = got[i].label != expected[i].label
                                     ? "Linux rendered " + expected[i].label + " here"
                                     : describe_difference(got[i].output, expected[i].output);
        if (!difference.empty() && ++differing <= 5)
            failures->push_back(got[i].label + ": " + difference);
    }
    if (differing > 5)
        failures->push_back(std::to_string(differing) + " of " + std::to_string(got.size()) + " renders differ");
}

struct Check {
    const char* name;
    void (*run)(const std::string& deliverable, Failures* failures);
};

const Check kChecks[] = {
    {"renders like Linux", renders_like_linux},
};

} // namespace
} // namespace kes::test

int main(int argc, char** argv)
{
    using namespace kes::test;
    if (argc != 3) {
        fprintf(stderr, "usage: %s PLUGIN_DIR REFERENCE_DIR\n", argv[0]);
        return 2;
    }
    g_plugin_dir = windows_path(argv[1]);
    g_reference_dir = windows_path(argv[2]);
    int passed = 0, failed = 0;
    for (const Check& check : kChecks)
        for (const std::string& deliverable : deliverables()) {
            Failures failures;
            check.run(deliverable, &failures);
            printf("%s %s: %s\n", failures.empty() ? "ok  " : "FAIL", deliverable.c_str(), check.name);
            for (const std::string& f : failures)
                printf("      %s\n", f.c_str());
            ++(failures.empty() ? passed : failed);
            fflush(stdout);
        }
    printf("wine: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
