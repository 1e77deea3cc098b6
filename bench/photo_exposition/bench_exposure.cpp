// Long exposure: one frame folded into the history and written out, per
// method, at 720 x 486 and 1920 x 1080, beside a plain copy of the frame.
// Two kinds of frames: noise, the worst case for "Moda" (every channel of
// every pixel lands on a count line of its own), and footage-like ones (a
// drifting ramp with a little noise, where neighbours share values). The "Moda" history at 1920 x 1080 is
// about 2 GiB, all of it touched once by the restart; it is freed when its
// benchmark ends.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "effects/photo_exposition/exposure.h"
#include "effects/photo_exposition/moda_reference.h"
#include "frame/pages.h"
#include "image/image.h"

namespace {

const int kFrames = 4; // distinct noise frames, cycled

struct Clip {
    int32_t width, height;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out;

    Clip(int32_t w, int32_t h, bool smooth = false) : width(w), height(h), out(4 * static_cast<size_t>(w) * h)
    {
        std::mt19937 rng(7);
        for (int f = 0; f < kFrames; ++f) {
            frames.emplace_back(out.size());
            uint8_t* px = frames.back().data();
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c)
                        *px++ = static_cast<uint8_t>(smooth ? (x + 2 * f) / 8 + y / 5 + 40 * c + rng() % 5 : rng());
        }
    }
    KesImage frame(int64_t i) { return {frames[i % kFrames].data(), 4 * width, width, height}; }
    KesImage output() { return {out.data(), 4 * width, width, height}; }
};

void report(benchmark::State& state, const Clip& clip)
{
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(clip.width) * clip.height * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FrameCopy(benchmark::State& state)
{
    Clip clip(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    int64_t n = 0;
    for (auto _ : state) {
        kes_copy_area(clip.frame(n++), clip.output(), {clip.width, clip.height});
        benchmark::DoNotOptimize(clip.out.data());
    }
    report(state, clip);
}

// What one frame costs: the pixel code's accumulation, or the plain scan
// of all 256 counts per channel that its kept modes replace.
void accumulate(ExposureRecord* rec, int32_t method, int64_t n, Clip& clip)
{
    exposure_accumulate(rec, method, n, clip.frame(n), clip.output());
}

void full_scan(ExposureRecord*, int32_t, int64_t n, Clip& clip)
{
    static std::vector<uint8_t> counts(1024 * static_cast<size_t>(clip.width) * clip.height);
    KesImage in = clip.frame(n);
    moda_reference_frame(counts.data(), clip.width, in.data, in.rowbytes, clip.out.data(), 4 * clip.width,
                         clip.width, clip.height);
}

template <int32_t method, void (*step)(ExposureRecord*, int32_t, int64_t, Clip&)>
void BM_Exposure(benchmark::State& state)
{
    Clip clip(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2) != 0);
    ExposureRecord rec;
    exposure_record_init(&rec);
    void* block = kes_pages_new(exposure_history_bytes(method, clip.output()));
    if (!exposure_restart(&rec, method, clip.frame(0), clip.output(), 0, 1, block)) {
        state.SkipWithError("no history block");
        return;
    }
    int64_t n = 1;
    for (auto _ : state) {
        step(&rec, method, n++, clip);
        benchmark::DoNotOptimize(clip.out.data());
    }
    kes_pages_free(exposure_release(&rec));
    report(state, clip);
}

// What a restart costs, paid by the first frame of every render: the block
// taken, seeded from a frame (nearly every page of it written), the frame
// folded in, and the block given back.
void BM_ModaRestart(benchmark::State& state)
{
    Clip clip(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2) != 0);
    ExposureRecord rec;
    exposure_record_init(&rec);
    for (auto _ : state) {
        void* block = kes_pages_new(exposure_history_bytes(EXPOSURE_MODE, clip.output()));
        if (!exposure_restart(&rec, EXPOSURE_MODE, clip.frame(0), clip.output(), 0, 1, block)) {
            state.SkipWithError("no history block");
            return;
        }
        exposure_accumulate(&rec, EXPOSURE_MODE, 0, clip.frame(0), clip.output());
        kes_pages_free(exposure_release(&rec));
    }
    report(state, clip);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({720, 486, 0})->Args({1920, 1080, 0})->Unit(benchmark::kMillisecond);
}

// Sizes and frames: noise (0) or footage-like (1).
void sizes_and_frames(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "smooth"})->ArgsProduct({{720}, {486}, {0, 1}})->ArgsProduct({{1920}, {1080}, {0, 1}});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FrameCopy)->Apply(sizes);
BENCHMARK(BM_Exposure<EXPOSURE_AVERAGE, accumulate>)->Name("BM_Averige")->Apply(sizes);
BENCHMARK(BM_Exposure<EXPOSURE_LIGHTNESS, accumulate>)->Name("BM_Lightness")->Apply(sizes);
BENCHMARK(BM_Exposure<EXPOSURE_MODE, accumulate>)->Name("BM_Moda")->Apply(sizes_and_frames);
BENCHMARK(BM_ModaRestart)->Apply(sizes_and_frames);
BENCHMARK(BM_Exposure<EXPOSURE_MODE, full_scan>)->Name("BM_ModaFullScan")->Args({720, 486, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
