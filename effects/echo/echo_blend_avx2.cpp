// Echo's faded blends in AVX2, 32 bytes at a time. This file is compiled
// for AVX2 and called only where the processor has it.
#include "effects/echo/echo_blend_rows.h"
#include "image/byte_vectors.h"
#include "image/cpu_level.h"

#if KES_CPU_BUILDS_AVX2
EchoVectorKernels echo_kernels_avx2()
{
    return {EchoRows<KesBytes256>::faded_average, EchoRows<KesBytes256>::faded_lighten};
}
#else
EchoVectorKernels echo_kernels_avx2()
{
    return {nullptr, nullptr};
}
#endif
