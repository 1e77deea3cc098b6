// The cross-fade's fixed-point row in AVX2, 32 bytes at a time. This file
// is compiled for AVX2 and called only where the processor has it.
#include "effects/custom_speed/speed_blend_fixed.h"
#include "image/byte_vectors.h"
#include "image/cpu_level.h"

#if KES_CPU_BUILDS_AVX2
FixedFadeRow fixed_fade_row_avx2()
{
    return fixed_fade_row<KesBytes256>;
}
#else
FixedFadeRow fixed_fade_row_avx2()
{
    return nullptr;
}
#endif
