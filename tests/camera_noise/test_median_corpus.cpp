// The fast median filter against the plain gather-and-sort one, on random
// images of many sizes and every window up to 25 x 25, plus large windows
// on images smaller than them, at every level of vector instructions; on
// larger images, the vector levels against the plain level.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "effects/camera_noise/grain.h"
#include "effects/camera_noise/median.h"
#include "effects/camera_noise/median_histogram.h"
#include "effects/camera_noise/rank_search.h"
#include "frame/pages.h"
#include "tests/camera_noise/median_reference.h"

namespace kes::test {
namespace {

KesImage view(Image& img)
{
    return {img.bytes.data(), img.rowbytes, img.width, img.height};
}

// Sample values: the whole byte range; a few values, so windows are full of
// ties; values on both sides of every sixteenth, where the fast filter's
// coarse bins meet.
const std::pair<const char*, std::function<uint8_t(std::mt19937&)>> kValueKinds[] = {
    {"any byte", [](std::mt19937& rng) { return static_cast<uint8_t>(rng()); }},
    {"three values", [](std::mt19937& rng) { return static_cast<uint8_t>(rng() % 3 * 7); }},
    {"bin edges", [](std::mt19937& rng) { return static_cast<uint8_t>(16 * (rng() % 16) + (rng() % 2 ? 15 : 0)); }},
};

Image random_input(int w, int h, int kind, std::mt19937& rng)
{
    Image img = Image::make(w, h, 4 * static_cast<int>(rng() % 3));
    for (auto& b : img.bytes)
        b = kValueKinds[kind].second(rng);
    return img;
}

void expect_same(const Image& got, const Image& want, int n, int level)
{
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(got.px(x, y)[c], want.px(x, y)[c])
                    << want.width << "x" << want.height << " n " << n << " " << kes_cpu_level_name(level) << " at "
                    << x << "," << y << " byte " << c;
}

// Into another image and in place, at levels `first` and up.
void expect_levels_give(Image& in, int n, const Image& want, int first)
{
    for (int level = first; level < kes_cpu_levels_available(); ++level) {
        const KesCpuLevel cpu = static_cast<KesCpuLevel>(level);
        Image got = Image::make(in.width, in.height, 8);
        // Working memory from the page allocator, as the plug-in takes it.
        void* work = kes_pages_new(grain_work_bytes(view(in), view(got), n, cpu));
        ASSERT_TRUE(work);
        grain_render(view(in), view(got), n, work, cpu);
        expect_same(got, want, n, level);
        Image same = in;
        grain_render(view(same), view(same), n, work, cpu);
        kes_pages_free(work);
        expect_same(same, want, n, level);
    }
}

void expect_matches_reference(Image& in, int n)
{
    expect_levels_give(in, n, median_reference(in, n), 0);
}

TEST(MedianCorpus, EveryWindowUpTo25OnManySizes)
{
    // Rows whose inside holds less than one vector, one, and one and a bit.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {6, 4}, {13, 11},
                                         {31, 7}, {8, 29}, {40, 33}, {10, 12}, {12, 12}, {17, 13}};
    std::mt19937 rng(2024);
    for (int kind = 0; kind < 3; ++kind)
        for (auto [w, h] : sizes)
            for (int n = 0; n <= 12; ++n) {
                SCOPED_TRACE(kValueKinds[kind].first);
                Image in = random_input(w, h, kind, rng);
                expect_matches_reference(in, n);
            }
}

TEST(MedianCorpus, LargeWindows)
{
    // Windows larger than the image in one or both directions, and a wide
    // image where windows slide a long way.
    const std::pair<int, int> small[] = {{5, 3}, {17, 2}, {3, 23}, {21, 19}};
    std::mt19937 rng(99);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kValueKinds[kind].first);
        for (auto [w, h] : small)
            for (int n : {24, 25, 51, 100}) {
                Image in = random_input(w, h, kind, rng);
                expect_matches_reference(in, n);
            }
        // Wider than the filter's column tiles and the networks' strips:
        // windows across their borders.
        Image wide = random_input(600, 13, kind, rng);
        for (int n : {2, 4, 6, 8, 10, 24})
            expect_matches_reference(wide, n);
    }
}

// Images where the largest windows lie wholly inside and their columns
// fill up; and wider than a tile of the sliding histogram's columns. The
// plain level (checked against the gather-and-sort reference above) is the
// reference; the other levels run into another image and in place.
TEST(MedianCorpus, LargeImagesMatchThePlainLevel)
{
    struct Case {
        int w, h;
        std::vector<int> ns;
    };
    const Case cases[] = {{250, 140, {10, 12, 25, 60, 100}}, {2100, 23, {10, 24, 100}}};
    std::mt19937 rng(7);
    for (int kind = 0; kind < 3; ++kind)
        for (const Case& c : cases)
            for (int n : c.ns) {
                SCOPED_TRACE(kValueKinds[kind].first);
                Image in = random_input(c.w, c.h, kind, rng);
                Image want = Image::make(in.width, in.height);
                void* plain = kes_pages_new(grain_work_bytes(view(in), view(want), n, KES_CPU_PLAIN));
                ASSERT_TRUE(plain);
                grain_render(view(in), view(want), n, plain, KES_CPU_PLAIN);
                kes_pages_free(plain);
                expect_levels_give(in, n, want, 1);
            }
}

// The widest window the vector histogram takes, 127 x 127, where a
// column's count and the difference of two columns' reach the limit of a
// signed byte; each byte against the plain filter of its plane.
TEST(MedianHistogram, WindowsOf127RowsAndColumns)
{
    const int32_t w = 160, h = 150, half = MEDIAN_HISTOGRAM_MAX_HALF;
    std::mt19937 rng(11);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kValueKinds[kind].first);
        Image in = random_input(w, h, kind, rng);
        Image want = Image::make(w, h);
        std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
        std::vector<uint8_t> plane_work(median_work_bytes(w, h, half) + 16);
        for (int c = 0; c < 4; ++c) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    plane[static_cast<size_t>(y) * w + x] = in.px(x, y)[c];
            if (c == 3) {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        want.px(x, y)[3] = in.px(x, y)[3];
                continue;
            }
            void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(plane_work.data()) + 15) & ~uintptr_t{15});
            median_plane(plane.data(), w, want.px(0, 0) + c, want.rowbytes, 4, w, h, half, aligned);
        }
        for (int level = 1; level < kes_cpu_levels_available(); ++level) {
            const KesCpuLevel cpu = static_cast<KesCpuLevel>(level);
            ASSERT_TRUE(median_histogram_available(half, cpu));
            Image got = Image::make(w, h, 4);
            void* work = kes_pages_new(median_histogram_work_bytes(w, h, half));
            ASSERT_TRUE(work);
            median_histogram_pixels(in.px(0, 0), in.rowbytes, got.px(0, 0), got.rowbytes, w, h, half, work, cpu);
            kes_pages_free(work);
            expect_same(got, want, 2 * half, level);
        }
    }
}

// The branch-free search for the bin holding a rank against the plain walk,
// on random histograms: sparse, dense, all in one bin, and about as full as
// the largest window gets, where 16-bit running sums come closest to wrapping.
TEST(RankSearch, BranchFreeMatchesPlainWalk)
{
#if KES_RANK_SEARCH_SSE2
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20000; ++trial) {
        uint16_t bins[16] = {};
        uint32_t total = 0;
        for (int i = 0; i < 16; ++i) {
            switch (trial % 4) {
            case 0: bins[i] = rng() % 4 == 0 ? rng() % 3 : 0; break;
            case 1: bins[i] = rng() % 400; break;
            case 2: bins[i] = i == trial / 4 % 16 ? 1 + rng() % 40602 : 0; break;
            default: bins[i] = 2400 + rng() % 140; break; // about 40602 in all
            }
            total += bins[i];
        }
        if (total == 0)
            continue;
        for (uint32_t r : {0u, total / 2, total - 1, static_cast<uint32_t>(rng() % total)}) {
            uint32_t below_plain, below_sse2;
            const int plain = rank_bin_plain(bins, r, &below_plain);
            ASSERT_EQ(rank_bin_sse2(bins, r, &below_sse2), plain) << "trial " << trial << " rank " << r;
            ASSERT_EQ(below_sse2, below_plain);
        }
    }
#else
    GTEST_SKIP() << "no SSE2 on this target";
#endif
}

} // namespace
} // namespace kes::test
