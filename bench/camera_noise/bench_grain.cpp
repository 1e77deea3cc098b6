// The median filter on an HD frame from 3 x 3 to the largest window: the
// sorting networks of the small windows, then the sliding histogram, whose
// cost per pixel should hardly depend on the window. Two inputs: noise
// (the median's histogram bin changes often) and a smooth ramp with a
// little noise (closer to footage).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/hd_frame.h"
#include "effects/camera_noise/grain.h"
#include "frame/pages.h"

namespace {

void BM_GrainHD(benchmark::State& state)
{
    std::vector<uint8_t> in = bench_hd_frame(state.range(1) != 0, 5), out(in.size());
    const KesImage src{in.data(), 4 * kBenchW, kBenchW, kBenchH};
    const KesImage dst{out.data(), 4 * kBenchW, kBenchW, kBenchH};
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // A block per render from the page allocator, as the plug-in takes it.
        void* work = kes_pages_new(grain_work_bytes(src, dst, n));
        if (!work) {
            state.SkipWithError("no working memory");
            break;
        }
        grain_render(src, dst, n, work);
        kes_pages_free(work);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GrainHD)
    ->ArgNames({"n", "smooth"})
    ->ArgsProduct({{2, 4, 6, 8, 10, 12, 24, 50, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
