// Emboss pixel code: relief shading from each pixel's right and lower
// neighbours. Knows nothing of the host.
#pragma once

#include <stdint.h>

#include "image/cpu_level.h"
#include "image/image.h"

enum EmbossMethod { EMBOSS_GREY = 1, EMBOSS_PER_CHANNEL = 2, EMBOSS_BUMP = 3 };

struct EmbossSettings {
    int32_t method;      // EmbossMethod; any other value leaves the copy as it is
    int32_t light;       // 0..255
    int32_t ambient;     // 0..255
    int32_t sensitivity; // 0..255
};

// Copies `in` into `out` and shades `out`, over the area both images share.
// Pixels of `out` outside that area are left as they were; `out` may be
// `in`. Every level gives the same bytes: the plain one shades pixel by
// pixel as the rules are written, the vector ones several pixels at a time
// from each pixel's quotients, worked out once.
void emboss_render(const KesImage& in, const KesImage& out, const EmbossSettings& settings,
                   KesCpuLevel level = kes_cpu_level());
