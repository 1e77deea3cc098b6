// What the panel and About box tests share: each plug-in's panel values, a
// plug-in loaded afresh from a copy at a path of the test's choosing, and
// what a click did.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/desktop.h"
#include "tests/support/plugin_fixture.h"

namespace kes::test {

struct PanelValues {
    std::string title;
    int32_t icon_offset;
    int32_t click_limit; // 0: none
};

inline const std::map<std::string, PanelValues>& panel_values()
{
    static const std::map<std::string, PanelValues> values = {
        {"KesVarispeed", {"Kestrivale Rerira Divad", 125, 55}},
        {"KesLongShutter", {"KES Zivad Azovovivod", 110, 55}},
        {"KesTrails", {"Kestrivale Echo", 85, 55}},
        {"KesRelief", {"Kestrivale Emboss", 95, 55}},
        {"KesGrain", {"Kestrivale Vivazi Verar", 125, 55}},
        {"KesBands", {"Kestrivale Strip", 90, 55}},
        {"KesLensWarp", {"Kestrivale Daro Ded", 100, 0}},
        {"KesBlink", {"Kestrivale VERA Zuzed", 125, 55}},
    };
    return values;
}

// A folder of its own under /tmp, removed with everything in it.
struct TempDir {
    TempDir()
    {
        char name[] = "/tmp/kes_panel_XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// A copy of a built plug-in at `path`, loaded as a module of its own: its
// state starts afresh, and its file name is the copy's.
struct PluginCopy {
    PluginCopy(const std::string& deliverable, const std::string& path)
    {
        std::filesystem::copy_file(plugin_path(deliverable), path);
        std::string error;
        if (!library.open(path, &error)) {
            ADD_FAILURE() << "cannot load " << path << ": " << error;
            return;
        }
        host = std::make_unique<Host>(library.entry());
    }
    PluginLibrary library;
    std::unique_ptr<Host> host;
};

enum class Acted { nothing, manual, about };

inline const char* to_string(Acted a)
{
    return a == Acted::manual ? "manual" : a == Acted::about ? "About box" : "nothing";
}

// Clicks the panel and tells what came of it.
inline Acted click(Host& host, Desktop& desktop, int16_t v, int16_t h, int32_t window = PF_Window_EFFECT)
{
    size_t opened = desktop.opened.size(), dialogs = desktop.dialogs.size();
    EXPECT_EQ(host.click_panel(v, h, window), PF_Err_NONE);
    bool manual = desktop.opened.size() > opened, about = desktop.dialogs.size() > dialogs;
    EXPECT_FALSE(manual && about);
    return manual ? Acted::manual : about ? Acted::about : Acted::nothing;
}

} // namespace kes::test
