// Strip on an HD frame at the default settings.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/strip/strip.h"

namespace {

void BM_StripHD(benchmark::State& state)
{
    const int32_t w = 1920, h = 1080;
    std::vector<uint8_t> in(4 * w * h, 200), out(4 * w * h);
    const KesImage src{in.data(), 4 * w, w, h};
    const KesImage dst{out.data(), 4 * w, w, h};
    for (auto _ : state) {
        strip_render(src, dst, {100, 100, 100});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StripHD)->Unit(benchmark::kMillisecond);

} // namespace
