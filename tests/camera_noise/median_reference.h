// The median filter written the plain way: every window gathered and Shell
// sorted from scratch. Slow, obviously right; the fast filter must give the
// same bytes.
#pragma once

#include "host/image.h"

namespace kes::test {

// The filtered image for "Amound" n: bytes 0-2 the clipped window's median
// (middle value, or the mean of the two middle values rounded down), byte 3
// copied.
Image median_reference(const Image& in, int n);

} // namespace kes::test
