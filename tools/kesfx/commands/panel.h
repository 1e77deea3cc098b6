// `kesfx panel`: the plug-in's effect-control panel drawn into an image.
#pragma once

#include <string>
#include <vector>

#include "tools/kesfx/plugins/params.h"

namespace kesfx {

struct PanelRequest {
    std::string effect, output;
    std::vector<Setting> settings;
    bool force = false;
};

int run_panel(const PanelRequest& request);

} // namespace kesfx
