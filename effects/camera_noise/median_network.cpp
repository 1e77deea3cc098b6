// Picks the median network's row kernel; holds its plain and SSE2 versions.
#include "effects/camera_noise/median_network.h"

#include <stddef.h>
#include <string.h>

#include "effects/camera_noise/median_networks.h"
#include "effects/camera_noise/median_network_rows.h"
#include "image/byte_vectors.h"

// The AVX2 versions (median_network_avx2.cpp); null where the build has none.
MedianNetworkKernels median_network_kernels_avx2(int32_t half);

namespace {

// One pixel, four bytes, for rows too narrow for a vector.
struct PixelOps {
    struct V {
        uint8_t b[4];
    };
    enum { kBytes = 4 };
    static V load(const uint8_t* p)
    {
        V v;
        memcpy(v.b, p, 4);
        return v;
    }
    static void store(uint8_t* p, V v) { memcpy(p, v.b, 4); }
    static V min(V a, V b)
    {
        for (int i = 0; i < 4; ++i)
            a.b[i] = a.b[i] < b.b[i] ? a.b[i] : b.b[i];
        return a;
    }
    static V max(V a, V b)
    {
        for (int i = 0; i < 4; ++i)
            a.b[i] = a.b[i] > b.b[i] ? a.b[i] : b.b[i];
        return a;
    }
    static V mean_down(V a, V b)
    {
        for (int i = 0; i < 4; ++i)
            a.b[i] = static_cast<uint8_t>((a.b[i] + b.b[i]) >> 1);
        return a;
    }
    static V keep_byte3(V median, V own)
    {
        median.b[3] = own.b[3];
        return median;
    }
};


} // namespace

void median_network_pixel(const uint8_t* const* rows, int count, int32_t x0, int32_t x1, const uint8_t* own,
                          uint8_t* out)
{
    typedef PixelOps::V V;
    V columns[2 * MEDIAN_NETWORK_BORDER_MAX_HALF + 1][2 * MEDIAN_NETWORK_BORDER_MAX_HALF + 1];
    for (int32_t x = x0; x <= x1; ++x) {
        V* v = columns[x - x0];
        for (int r = 0; r < count; ++r)
            v[r] = PixelOps::load(rows[r] + 4 * x);
        sort_network<PixelOps>(count, v);
    }
    auto column = [&columns](int x, int r) { return columns[x][r]; };
    PixelOps::store(out, PixelOps::keep_byte3(median_rect<PixelOps>(count, x1 - x0 + 1, column), PixelOps::load(own)));
}

MedianNetworkKernels median_network_kernels(int32_t half, int32_t width, KesCpuLevel level)
{
    if (level == KES_CPU_PLAIN || half < 1 || half > MEDIAN_NETWORK_MAX_HALF || width <= 2 * half)
        return {nullptr, nullptr};
    // Interior bytes of a row; each version needs one whole vector of them.
    const int64_t interior = 4 * (static_cast<int64_t>(width) - 2 * half);
    if (level >= KES_CPU_AVX2 && interior >= 32) {
        const MedianNetworkKernels k = median_network_kernels_avx2(half);
        if (k.row)
            return k;
    }
#if KES_CPU_X86
    if (interior >= KesBytes128::kBytes)
        return network_kernels<NetworkBytes<KesBytes128>>(half);
#endif
    return network_kernels<PixelOps>(half);
}
