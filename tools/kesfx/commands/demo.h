// `kesfx demo`: every built effect on a generated clip, with no input at all.
#pragma once

#include <string>

namespace kesfx {

struct DemoRequest {
    std::string dir = "kesfx-demo";
};

int run_demo(const DemoRequest& request);

} // namespace kesfx
