// The HD frame the kernels' benchmarks filter: a smooth ramp with a little
// noise in every channel, as footage has (neighbours share values, which
// some kernels profit from), or plain noise (the worst case for them).
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

const int32_t kBenchW = 1920, kBenchH = 1080;

inline std::vector<uint8_t> bench_hd_frame(bool smooth, uint32_t seed)
{
    std::vector<uint8_t> px(4 * kBenchW * kBenchH);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < kBenchH; ++y)
        for (int32_t x = 0; x < kBenchW; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint32_t r = rng();
                px[4 * (y * kBenchW + x) + c] = static_cast<uint8_t>(smooth ? x / 8 + y / 5 + 40 * c + r % 9 : r);
            }
    return px;
}
