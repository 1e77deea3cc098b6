// The accumulations held to their plain definitions on random and exhaustive
// inputs, through the pixel code alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "effects/photo_exposition/exposure.h"
#include "effects/photo_exposition/history_block.h"
#include "effects/photo_exposition/moda_reference.h"
#include "frame/pages.h"
#include "host/image.h"

namespace kes::test {
namespace {

KesImage view(Image& img)
{
    return {img.bytes.data(), img.rowbytes, img.width, img.height};
}

// A record whose history blocks come from the page allocator and go back
// to it, as in the plug-in.
struct Record {
    ExposureRecord rec;
    Record() { exposure_record_init(&rec); }
    ~Record() { kes_pages_free(exposure_release(&rec)); }
    bool restart(int32_t method, const KesImage& in, const KesImage& out)
    {
        kes_pages_free(exposure_take_history(&rec));
        return exposure_restart(&rec, method, in, out, 0, 1, kes_pages_new(exposure_history_bytes(method, out)));
    }
};

// History x against input y covers every pair of bytes; each frame number
// must give the truncated weighted mean and the maximum exactly. Every n up
// to 257 is tried (below 256 the mean is a multiply and shift), then large
// ones up to beyond 32 bits.
TEST(ExposurePixels, AverageAndLightnessMatchPlainFormulasOnEveryPair)
{
    Image history = Image::make(256, 256, 4);
    Image input = Image::make(256, 256, 12);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c) {
                history.px(x, y)[c] = static_cast<uint8_t>(c % 2 ? x : y);
                input.px(x, y)[c] = static_cast<uint8_t>(c % 2 ? y : x);
            }
    std::vector<int64_t> frames;
    for (int64_t n = 1; n <= 257; ++n)
        frames.push_back(n);
    frames.insert(frames.end(), {1000, 1369, 1370, 65536, 2147483647, 2147483648});
    for (int64_t n : frames)
        for (int32_t method : {EXPOSURE_AVERAGE, EXPOSURE_LIGHTNESS}) {
            if (method == EXPOSURE_LIGHTNESS && n % 64 != 1)
                continue;
            Record r;
            Image out = Image::make(256, 256, 8);
            ASSERT_TRUE(r.restart(method, view(history), view(out)));
            exposure_accumulate(&r.rec, method, n, view(input), view(out));
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int64_t h = history.px(x, y)[c], s = input.px(x, y)[c];
                        int64_t want = method == EXPOSURE_AVERAGE ? (h * (n - 1) + s) / n : std::max(h, s);
                        ASSERT_EQ(out.px(x, y)[c], want) << "method " << method << " n " << n << " h " << h << " s " << s;
                    }
        }
}

// The running mode against the scan of all counts, frame by frame, over
// long random sequences: few distinct values make ties common, and more
// than 255 frames make counts saturate and tie at 255. The input changes
// size midway, so pixels join and leave the shared area.
TEST(ExposurePixels, ModeMatchesPlainScanOnRandomSequences)
{
    struct Case {
        int32_t width, height, padding, values, frames;
    } cases[] = {
        {5, 3, 12, 2, 700},
        {4, 4, 0, 3, 600},
        {7, 2, 4, 256, 300},
        {3, 5, 8, 6, 1200},
        {29, 11, 4, 4, 60}, // tiles in rows and columns, whole and cut, and the tiles asked for ahead
    };
    std::mt19937 rng(12345);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << " values " << k.values);
        Image out = Image::make(k.width, k.height, k.padding);
        Image expected = out;
        const int64_t stride = out.rowbytes / 4;
        std::vector<uint8_t> counts(1024 * stride * k.height, 0);
        Record r;
        auto frame = [&](int32_t w, int32_t h) {
            // Skewed towards low values so that some values keep winning.
            Image img = Image::make(w, h, 4);
            for (uint8_t& b : img.bytes)
                b = static_cast<uint8_t>(std::min(rng() % k.values, rng() % k.values) * (255 / std::max(1, k.values - 1)));
            return img;
        };

        Image first = frame(k.width, k.height);
        ASSERT_TRUE(r.restart(EXPOSURE_MODE, view(first), view(out)));
        for (int32_t y = 0; y < k.height; ++y)
            for (int32_t x = 0; x < k.width; ++x)
                for (int c = 0; c < 4; ++c)
                    counts[1024 * (y * stride + x) + 4 * first.px(x, y)[c] + c] = 1;

        for (int32_t f = 0; f < k.frames; ++f) {
            // A third of the way in, a smaller input; two thirds in, a larger one.
            int32_t w = f < k.frames / 3 ? k.width : f < 2 * k.frames / 3 ? k.width - 1 : k.width + 2;
            int32_t h = f < k.frames / 3 ? k.height : f < 2 * k.frames / 3 ? k.height - 1 : k.height + 1;
            Image in = f == 0 ? first : frame(w, h);
            exposure_accumulate(&r.rec, EXPOSURE_MODE, f, view(in), view(out));
            moda_reference_frame(counts.data(), stride, in.bytes.data(), in.rowbytes, expected.bytes.data(),
                                 expected.rowbytes, std::min(in.width, k.width), std::min(in.height, k.height));
            ASSERT_TRUE(out.same_pixels(expected)) << "frame " << f;
        }
        for (int64_t y = 0; y < k.height; ++y)
            for (int64_t x = 0; x < stride; ++x)
                for (int c = 0; c < 4; ++c)
                    for (int v = 0; v < 256; ++v)
                        ASSERT_EQ(*history_count(r.rec.history, x, y, c, v),
                                  counts[1024 * (y * stride + x) + 4 * v + c])
                            << "count of pixel " << x << "," << y << " channel " << c << " value " << v;
    }
}

} // namespace
} // namespace kes::test
