// `kesfx list --json` and `kesfx info EFFECT --json`: the same facts as the
// text, for programs (a farm's scripts, a GUI, shell completion).
#pragma once

#include <string>
#include <vector>

#include "tools/kesfx/plugins/params.h"
#include "tools/kesfx/plugins/plugin_files.h"

namespace kesfx {

// Every effect of the build, and the declared ones that were not built.
std::string list_json(const std::vector<PluginFile>& plugins);

// One effect's names, file, order-freedom and parameters.
std::string info_json(const PluginFile& plugin, const std::vector<ParamInfo>& params);

} // namespace kesfx
