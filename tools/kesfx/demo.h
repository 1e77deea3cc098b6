// `kesfx demo`: every built effect on a generated clip, with no input at all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/image.h"

namespace kesfx {

// The built-in clip: moving shapes over a drifting gradient, speckle noise,
// and an alpha gradient; the same bytes on every run.
std::vector<std::shared_ptr<const kes::Image>> make_demo_clip(int width, int height, int frames);

struct SheetRow {
    std::string label;
    std::vector<std::shared_ptr<const kes::Image>> frames; // one per column
};

// The rows side by side, each frame over a checkerboard so that alpha shows;
// `columns` labels the columns.
kes::Image contact_sheet(const std::vector<std::string>& columns, const std::vector<SheetRow>& rows);

struct DemoRequest {
    std::string dir = "kesfx-demo";
};

int run_demo(const DemoRequest& request);

} // namespace kesfx
