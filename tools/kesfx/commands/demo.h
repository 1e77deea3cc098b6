// `kesfx demo`: every built effect on a generated clip, with no input at all.
#pragma once

#include <string>

namespace kesfx {

struct DemoRequest {
    std::string dir = "kesfx-demo";
    bool force = false; // replace files of the same names there
};

int run_demo(const DemoRequest& request);

} // namespace kesfx
