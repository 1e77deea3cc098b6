// The median network's AVX2 row kernels. This file is compiled for AVX2
// and called only where the processor has it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "effects/camera_noise/median_network.h"
#include "image/byte_vectors.h"
#include "image/cpu_level.h"

#if KES_CPU_BUILDS_AVX2
#include "effects/camera_noise/median_networks.h"
#include "effects/camera_noise/median_network_rows.h"

MedianNetworkKernels median_network_kernels_avx2(int32_t half)
{
    return network_kernels<NetworkBytes<KesBytes256>>(half);
}
#else
MedianNetworkKernels median_network_kernels_avx2(int32_t)
{
    return {nullptr, nullptr};
}
#endif
