// Emboss on an HD frame, each method at the default settings. Inputs: a
// smooth ramp with a little noise, as footage has, and noise.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "effects/emboss/emboss.h"

namespace {

const int32_t kW = 1920, kH = 1080;

std::vector<uint8_t> hd_frame(bool smooth)
{
    std::vector<uint8_t> px(4 * kW * kH);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                px[4 * (y * kW + x) + c] = static_cast<uint8_t>(smooth ? x / 8 + y / 5 + 40 * c + rng() % 9 : rng());
    return px;
}

void render_hd(benchmark::State& state, bool smooth)
{
    std::vector<uint8_t> in = hd_frame(smooth), out(in.size());
    const KesImage src{in.data(), 4 * kW, kW, kH};
    const KesImage dst{out.data(), 4 * kW, kW, kH};
    const EmbossSettings settings = {static_cast<int32_t>(state.range(0)), 100, 100, 100};
    for (auto _ : state) {
        emboss_render(src, dst, settings);
        benchmark::DoNotOptimize(out.data());
    }
}

// Argument: the method (1 Emboss, 2 RayBall, 3 Bump).
void BM_EmbossHD(benchmark::State& state)
{
    render_hd(state, true);
}
BENCHMARK(BM_EmbossHD)->ArgName("method")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void BM_EmbossHDNoise(benchmark::State& state)
{
    render_hd(state, false);
}
BENCHMARK(BM_EmbossHDNoise)->ArgName("method")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

} // namespace
