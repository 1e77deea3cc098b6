// The row conversions between FFmpeg's packed layouts and ARGB: every vector
// version against the plain one on random rows of every length up to a few
// vectors (all tails), at every byte offset, apart and in place, with guard
// bytes around the destination that no version may touch.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/kesfx/media/pixel_rows.h"

namespace kesfx {
namespace {

struct NamedLayout {
    const char* name;
    PackedLayout layout;
};

const NamedLayout kLayouts[] = {
    {"argb", {4, 0, 1, 2, 3}}, {"rgba", {4, 3, 0, 1, 2}}, {"bgra", {4, 3, 2, 1, 0}},
    {"abgr", {4, 0, 3, 2, 1}}, {"rgb24", {3, -1, 0, 1, 2}}, {"bgr24", {3, -1, 2, 1, 0}},
};

const size_t kGuard = 40;
const size_t kWidths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 23, 31, 32, 33, 63, 64, 65, 1921};

std::vector<uint8_t> random_bytes(size_t n, std::mt19937& rng)
{
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

using Convert = void (*)(uint8_t*, const uint8_t*, size_t, const PackedLayout&, KesCpuLevel);

// dst and src apart, both at byte offset `offset` in buffers of random bytes.
void check_apart(Convert convert, size_t in_bytes, size_t out_bytes, const PackedLayout& l, std::mt19937& rng)
{
    for (size_t width : kWidths)
        for (size_t offset = 0; offset < 4; ++offset) {
            const std::vector<uint8_t> src = random_bytes(offset + in_bytes * width + kGuard, rng);
            const std::vector<uint8_t> start = random_bytes(offset + out_bytes * width + kGuard, rng);
            std::vector<uint8_t> want = start;
            convert(want.data() + offset, src.data() + offset, width, l, KES_CPU_PLAIN);
            for (int level = 1; level < kes_cpu_levels_available(); ++level) {
                std::vector<uint8_t> got = start;
                convert(got.data() + offset, src.data() + offset, width, l, static_cast<KesCpuLevel>(level));
                ASSERT_EQ(got, want) << kes_cpu_level_name(level) << ", width " << width << ", offset " << offset;
            }
        }
}

TEST(KesfxPixelRows, EveryLevelGivesThePlainBytes)
{
    std::mt19937 rng(14);
    for (const NamedLayout& n : kLayouts) {
        SCOPED_TRACE(n.name);
        const size_t packed = static_cast<size_t>(n.layout.bytes);
        check_apart(argb_from_packed, packed, 4, n.layout, rng);
        check_apart(packed_from_argb, 4, packed, n.layout, rng);

        // In place: ARGB rows become the packed layout over themselves.
        for (size_t width : kWidths) {
            const std::vector<uint8_t> start = random_bytes(4 * width + kGuard, rng);
            std::vector<uint8_t> want = start;
            packed_from_argb(want.data(), want.data(), width, n.layout, KES_CPU_PLAIN);
            for (int level = 1; level < kes_cpu_levels_available(); ++level) {
                std::vector<uint8_t> got = start;
                packed_from_argb(got.data(), got.data(), width, n.layout, static_cast<KesCpuLevel>(level));
                ASSERT_EQ(got, want) << "in place, " << kes_cpu_level_name(level) << ", width " << width;
            }
        }
    }
    for (size_t width : kWidths) {
        const std::vector<uint8_t> start = random_bytes(4 * width + kGuard, rng);
        std::vector<uint8_t> want = start;
        set_opaque(want.data(), width, KES_CPU_PLAIN);
        for (int level = 1; level < kes_cpu_levels_available(); ++level) {
            std::vector<uint8_t> got = start;
            set_opaque(got.data(), width, static_cast<KesCpuLevel>(level));
            ASSERT_EQ(got, want) << "opaque, " << kes_cpu_level_name(level) << ", width " << width;
        }
    }
}

// The plain version itself, on one pixel of each layout: the bytes land
// where the layout says.
TEST(KesfxPixelRows, PlainMapsEachChannel)
{
    const uint8_t argb[4] = {0xA0, 0x11, 0x22, 0x33};
    for (const NamedLayout& n : kLayouts) {
        SCOPED_TRACE(n.name);
        uint8_t packed[4] = {0, 0, 0, 0}, back[4] = {0, 0, 0, 0};
        packed_from_argb(packed, argb, 1, n.layout, KES_CPU_PLAIN);
        if (n.layout.a >= 0) {
            EXPECT_EQ(packed[n.layout.a], 0xA0);
        }
        EXPECT_EQ(packed[n.layout.r], 0x11);
        EXPECT_EQ(packed[n.layout.g], 0x22);
        EXPECT_EQ(packed[n.layout.b], 0x33);
        argb_from_packed(back, packed, 1, n.layout, KES_CPU_PLAIN);
        EXPECT_EQ(back[0], n.layout.a >= 0 ? 0xA0 : 0xFF);
        EXPECT_EQ(back[1], 0x11);
        EXPECT_EQ(back[2], 0x22);
        EXPECT_EQ(back[3], 0x33);
    }
}

} // namespace
} // namespace kesfx
