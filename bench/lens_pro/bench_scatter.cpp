// The frosted-glass scatter on an HD frame at the default and largest radius.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/lens_pro/scatter.h"

namespace {

void BM_ScatterHD(benchmark::State& state)
{
    const int32_t w = 1920, h = 1080;
    std::vector<uint8_t> in(4 * w * h), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i * 7);
    const KesImage src{in.data(), 4 * w, w, h};
    const KesImage dst{out.data(), 4 * w, w, h};
    uint32_t generator = SCATTER_STATE_AT_LOAD;
    for (auto _ : state) {
        scatter_render(src, dst, static_cast<int32_t>(state.range(0)), false, &generator);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ScatterHD)->ArgName("r")->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
