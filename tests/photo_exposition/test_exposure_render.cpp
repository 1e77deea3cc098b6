// Long exposures through our host and the plug-in's entry point.
#include <vector>

#include "effects/photo_exposition/history_block.h"
#include "tests/photo_exposition/exposure_fixture.h"

namespace kes::test {
namespace {

TEST_F(LongShutter, MethodParameter)
{
    const auto& p = host().params;
    ASSERT_EQ(p.size(), 3u);
    expect_popup(p[EXPOSURE_PARAM_METHOD], "Method", 3, 1, "Averige|Moda|Lightness");
}

// One value per frame in every channel of every pixel, rendered at the
// given times (time step 1), against the outputs expected at each.
TEST_F(LongShutter, ExposuresFrameByFrame)
{
    struct Case {
        const char* what;
        int32_t method;
        std::vector<int32_t> times;
        std::vector<uint8_t> values, expected;
    } cases[] = {
        {"mean, truncated at each step", kAverage, {0, 1, 2, 3}, {0, 90, 30, 60}, {0, 90, 60, 60}},
        {"frame 10 right after frame 3 weighs 1/10", kAverage, {0, 1, 2, 3, 10}, {0, 90, 30, 60, 200},
         {0, 90, 60, 60, 74}},
        {"maximum", kLightness, {0, 1, 2}, {10, 50, 30}, {10, 50, 50}},
        {"mode, ties to the higher value", kMode, {0, 1, 2, 3}, {7, 9, 9, 7}, {7, 7, 9, 7}},
        {"mode of a mostly white pixel", kMode, {0, 1, 2, 3, 4, 5}, {255, 255, 0, 255, 0, 0},
         {255, 255, 255, 255, 255, 255}},
        {"time 0 restarts", kLightness, {0, 1, 0, 1}, {10, 50, 30, 20}, {10, 50, 30, 30}},
        {"a frame rendered again folds in again", kAverage, {0, 2, 2}, {0, 100, 100}, {0, 50, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.times.size(); ++i) {
            Image out = render(flat(c.values[i]), c.times[i], c.method);
            EXPECT_TRUE(out.same_pixels(flat(c.expected[i]))) << "frame " << i << " gives " << int(out.px(0, 0)[0]);
        }
    }
}

// Counts stop at 255, so once a second value reaches 255 too the two tie and
// the higher wins: after 300 frames of 0, the 255th frame of 255 takes over.
TEST_F(LongShutter, ModeCountsStopAt255)
{
    int32_t t = 0;
    for (; t < 300; ++t)
        ASSERT_TRUE(render(flat(0, 1, 1), t, kMode).same_pixels(flat(0, 1, 1))) << t;
    for (int32_t k = 1; k <= 300; ++k, ++t) {
        uint8_t want = k >= 255 ? 255 : 0;
        ASSERT_TRUE(render(flat(255, 1, 1), t, kMode).same_pixels(flat(want, 1, 1))) << k;
    }
}

// With a time step of 2, time 1 is frame number 0 without being time 0: no
// restart; the mean and the maximum show the history unchanged, while the
// mode counts the frame as always.
TEST_F(LongShutter, FrameNumberZeroAfterTimeZero)
{
    struct Case {
        int32_t method;
        uint8_t after_one, after_two;
    } cases[] = {{kAverage, 40, 40}, {kLightness, 40, 40}, {kMode, 40, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        host().set_times(0, 100, 2);
        render(flat(40), 0, c.method);
        EXPECT_TRUE(render(flat(200), 1, c.method).same_pixels(flat(c.after_one)));
        EXPECT_TRUE(render(flat(200), 1, c.method).same_pixels(flat(c.after_two)));
    }
}

// A change of method or of output size restarts the history at the current
// frame, whatever the time, with the block of the new layout.
TEST_F(LongShutter, MethodOrSizeChangeRestarts)
{
    render(flat(200), 0, kLightness);
    render(flat(50), 1, kLightness);
    const int64_t image_bytes = host().leftovers().page_bytes;

    struct Step {
        int32_t method, w, h;
    } steps[] = {{kAverage, 3, 2}, {kMode, 3, 2}, {kMode, 5, 4}, {kMode, 2, 1}, {kLightness, 2, 1}, {kLightness, 6, 2}};
    int32_t t = 2;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "method " << s.method << " " << s.w << "x" << s.h);
        Image input = position_image(s.w, s.h, 4);
        EXPECT_TRUE(render(input, t++, s.method).same_pixels(input));
        EXPECT_EQ(host().leftovers().page_blocks, 1);
    }
    // The histogram block of the 3 x 2 output holds 256 counts where the
    // history image holds one pixel.
    render(flat(1), t, kMode);
    EXPECT_GE(host().leftovers().page_bytes, 256 * image_bytes - 256 * 64);
}

// The history lies in the output's layout, row stride included: padded rows
// of 5 pixels plus 8 bytes give a stride of 7 pixels.
TEST_F(LongShutter, HistoryLayoutsFollowTheOutputStride)
{
    const int32_t w = 5, h = 3, stride = 7;
    Image input = position_image(w, h, 4);

    render(input, 0, kAverage);
    const uint8_t* image = record().history;
    ASSERT_NE(image, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            EXPECT_EQ(memcmp(image + 4 * (y * stride + x), input.px(x, y), 4), 0) << x << "," << y;

    render(input, 0, kMode);
    uint8_t* counts = record().history;
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(history_stride(counts), stride);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int total = 0;
                for (int v = 0; v < 256; ++v)
                    total += *history_count(counts, x, y, c, v);
                // The restart's vote and the render's own.
                EXPECT_EQ(*history_count(counts, x, y, c, input.px(x, y)[c]), 2) << x << "," << y << " channel " << c;
                EXPECT_EQ(total, 2);
            }
}

// The output may come back at the same size with another row stride: the
// history keeps the layout it was built with, and the exposure goes on.
TEST_F(LongShutter, OutputStrideChangeAtTheSameSize)
{
    for (int32_t method : {kAverage, kMode, kLightness}) {
        SCOPED_TRACE(method);
        host().set_int(EXPOSURE_PARAM_METHOD, method);
        int32_t t = 0;
        for (int32_t padding : {0, 64, 4}) {
            host().set_clip({flat(static_cast<uint8_t>(t == 1 ? 90 : 10), 4, 3)});
            Image out = Image::make(4, 3, padding);
            ASSERT_EQ(host().render_at(t++, out), PF_Err_NONE);
            uint8_t want = method == kAverage ? (t == 1 ? 10 : t == 2 ? 90 : 50) : method == kMode ? 10 : t == 1 ? 10 : 90;
            EXPECT_TRUE(out.same_pixels(flat(want, 4, 3))) << "padding " << padding;
        }
    }
}

// An input of another size than the output: only the area both cover is
// read, accumulated and written; the rest of the output stays as it came.
TEST_F(LongShutter, InputOfAnotherSizeWorksOnTheSharedArea)
{
    for (int32_t method : {kAverage, kMode, kLightness}) {
        SCOPED_TRACE(method);
        // Larger: the output shows the input's top-left part.
        Image big = position_image(7, 5, 12);
        Image out = render(big, 0, method, PF_Err_NONE, {4, 3});
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(memcmp(out.px(0, y), big.px(0, y), 16), 0) << y;

        // Smaller: the shared 2 x 1 area follows the method, the rest is untouched.
        Image small = solid_image(2, 1, 8, 8, 8, 8, 0);
        out = render(small, 1, method, PF_Err_NONE, {4, 3, 8, 0x5A});
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                uint8_t want[4];
                if (y == 0 && x < 2)
                    for (int c = 0; c < 4; ++c) {
                        const uint8_t h = big.px(x, 0)[c];
                        // Mode: the restart frame's two votes outweigh one.
                        want[c] = method == kAverage ? 8 : method == kMode ? h : std::max<uint8_t>(h, 8);
                    }
                else
                    memset(want, 0x5A, 4);
                EXPECT_EQ(memcmp(out.px(x, y), want, 4), 0) << x << "," << y;
            }
    }
}

// "Method" values no host should send are read as the nearest method.
TEST_F(LongShutter, MethodOutOfRangeIsClamped)
{
    render(flat(100), 0, 0);
    EXPECT_TRUE(render(flat(50), 1, -7).same_pixels(flat(50))); // the mean at frame 1
    EXPECT_EQ(record().method, 0);
    render(flat(100), 2, 99);
    EXPECT_EQ(record().method, 2);
    EXPECT_TRUE(render(flat(50), 3, 4).same_pixels(flat(100))); // the maximum
}

} // namespace
} // namespace kes::test
