// Rows of pixels between FFmpeg's packed 8-bit RGB layouts and the host's
// ARGB, in one pass each way. Every kernel has a plain version and vector
// versions that give the same bytes; `level` chooses (tests run them all).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/cpu_level.h"

namespace kesfx {

// Where alpha, red, green and blue sit in one packed pixel of `bytes` bytes
// (3 or 4); alpha -1 for a layout without it.
struct PackedLayout {
    int bytes, a, r, g, b;
};

// `width` pixels of `layout` at `src` into ARGB at `dst`; a layout without
// alpha gives 255. The rows must not overlap.
void argb_from_packed(uint8_t* dst, const uint8_t* src, size_t width, const PackedLayout& layout,
                      KesCpuLevel level = kes_cpu_level());

// `width` ARGB pixels at `src` into `layout` at `dst`; alpha is dropped for
// a layout without it. `dst` may be `src` (converting in place); otherwise
// the rows must not overlap.
void packed_from_argb(uint8_t* dst, const uint8_t* src, size_t width, const PackedLayout& layout,
                      KesCpuLevel level = kes_cpu_level());

// Alpha 255 in `width` ARGB pixels.
void set_opaque(uint8_t* argb, size_t width, KesCpuLevel level = kes_cpu_level());

} // namespace kesfx
