// The clip `kesfx demo` renders, made rather than read.
#pragma once

#include <memory>
#include <vector>

#include "host/image.h"

namespace kesfx {

// The built-in clip: moving shapes over a drifting gradient, speckle noise,
// and an alpha gradient; the same bytes on every run.
std::vector<std::shared_ptr<const kes::Image>> make_demo_clip(int width, int height, int frames);

} // namespace kesfx
