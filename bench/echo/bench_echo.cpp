// Echo at 1920x1080 with a 16-frame trail, per visited frame, next to a
// plain copy of one frame.
#include <string.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "effects/echo/echo.h"

namespace {

const int32_t kW = 1920, kH = 1080, kRowBytes = 4 * kW;
const size_t kFrameBytes = static_cast<size_t>(kRowBytes) * kH;
const int kTrailFrames = 16;
// Time 30 of a 100-unit layer with Length 30 and each 2: frames 30, 28 .. 0.
const EchoTimes kTimes = {30, 100, 1};

// A few distinct random frames, served in turn so no frame stays in cache.
struct Frames {
    std::vector<std::vector<uint8_t>> frames;
    Frames()
    {
        std::mt19937 rng(5);
        frames.resize(4);
        for (auto& f : frames) {
            f.resize(kFrameBytes);
            for (auto& b : f)
                b = static_cast<uint8_t>(rng());
        }
    }
    static int32_t fetch(void* ctx, int32_t time, KesFrame* frame)
    {
        auto* self = static_cast<Frames*>(ctx);
        *frame = {self->frames[(time / 2) % 4].data(), kRowBytes, kW, kH, 0};
        return 0;
    }
    static int32_t release(void*, KesFrame*) { return 0; }
};

Frames& frames()
{
    static Frames f;
    return f;
}

void per_frame(benchmark::State& state, int frames_per_iteration)
{
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frames_per_iteration,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void each_method_and_fade(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"method", "fade"})->Unit(benchmark::kMillisecond);
    for (int method : {ECHO_AVERAGE, ECHO_LIGHTNESS})
        for (int fade : {0, 1})
            b->Args({method, fade});
}

void BM_FrameCopy(benchmark::State& state)
{
    std::vector<uint8_t> out(kFrameBytes);
    const uint8_t* in = frames().frames[0].data();
    for (auto _ : state) {
        for (int32_t y = 0; y < kH; ++y)
            memcpy(out.data() + static_cast<size_t>(y) * kRowBytes, in + static_cast<size_t>(y) * kRowBytes, kRowBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_frame(state, 1);
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

// A whole render: the copy of the input and 16 visited frames.
void BM_EchoRender(benchmark::State& state)
{
    EchoSettings settings = {30.0, 2, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
    EchoTrail trail = echo_trail(settings, kTimes);
    if (trail.reach / trail.step + 1 != kTrailFrames) {
        state.SkipWithError("the trail is not 16 frames long");
        return;
    }
    std::vector<uint8_t> out(kFrameBytes);
    KesImage in = {frames().frames[1].data(), kRowBytes, kW, kH};
    KesImage o = {out.data(), kRowBytes, kW, kH};
    KesFrameSource source = {&frames(), Frames::fetch, Frames::release};
    bool clear = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(echo_render(in, o, settings, kTimes, source, &clear));
        benchmark::ClobberMemory();
    }
    per_frame(state, kTrailFrames);
}
BENCHMARK(BM_EchoRender)->Apply(each_method_and_fade);

// One frame's blend alone, with the weights of the frame 4 units back.
void BM_EchoBlendFrame(benchmark::State& state)
{
    EchoSettings settings = {30.0, 2, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
    const EchoKernel kernel = echo_kernel_for(echo_blend_at(settings, echo_trail(settings, kTimes), 4));
    std::vector<uint8_t> out = frames().frames[2];
    const uint8_t* s = frames().frames[3].data();
    for (auto _ : state) {
        for (int32_t y = 0; y < kH; ++y)
            echo_blend_bytes(out.data() + static_cast<size_t>(y) * kRowBytes, s + static_cast<size_t>(y) * kRowBytes,
                             kRowBytes, kernel);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_frame(state, 1);
}
BENCHMARK(BM_EchoBlendFrame)->Apply(each_method_and_fade);

} // namespace
