// The median filter on an HD frame from 3 x 3 to the largest window: the
// sorting networks of the small windows, then the sliding histogram, whose
// cost per pixel should hardly depend on the window. Two inputs: noise
// (the median's histogram bin changes often) and a smooth ramp with a
// little noise (closer to footage).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "effects/camera_noise/grain.h"
#include "frame/pages.h"

namespace {

const int32_t kW = 1920, kH = 1080;

std::vector<uint8_t> hd_frame(bool smooth)
{
    std::vector<uint8_t> px(4 * kW * kH);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint32_t r = rng();
                px[4 * (y * kW + x) + c] =
                    static_cast<uint8_t>(smooth ? (x / 8 + y / 5 + 40 * c + r % 9) : r);
            }
    return px;
}

void BM_GrainHD(benchmark::State& state)
{
    std::vector<uint8_t> in = hd_frame(state.range(1) != 0), out(in.size());
    const KesImage src{in.data(), 4 * kW, kW, kH};
    const KesImage dst{out.data(), 4 * kW, kW, kH};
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
