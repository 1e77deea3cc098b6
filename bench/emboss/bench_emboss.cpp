// Emboss on an HD frame, each method at the default settings. Inputs: a
// smooth ramp with a little noise, as footage has, and noise.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/hd_frame.h"
#include "effects/emboss/emboss.h"

namespace {

void render_hd(benchmark::State& state, bool smooth, KesCpuLevel level = kes_cpu_level())
{
    std::vector<uint8_t> in = bench_hd_frame(smooth, 3), out(in.size());
    const KesImage src{in.data(), 4 * kBenchW, kBenchW, kBenchH};
    const KesImage dst{out.data(), 4 * kBenchW, kBenchW, kBenchH};
    const EmbossSettings settings = {static_cast<int32_t>(state.range(0)), 100, 100, 100};
    for (auto _ : state) {
        emboss_render(src, dst, settings, level);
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

// Arguments: the method, and the level of vector instructions (each this
// machine has).
void BM_EmbossHDLevel(benchmark::State& state)
{
    if (state.range(1) >= kes_cpu_levels_available()) {
        state.SkipWithError("level not available");
        return;
    }
    render_hd(state, true, static_cast<KesCpuLevel>(state.range(1)));
}
BENCHMARK(BM_EmbossHDLevel)
    ->ArgNames({"method", "level"})
    ->ArgsProduct({{1, 2, 3}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

} // namespace
