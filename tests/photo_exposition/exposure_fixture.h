// The long-exposure plug-in in our host: started in SetUp (global, params
// and sequence setup), finished in TearDown, which checks that nothing is
// left behind: no handle, no page block, no lock held past a command, no
// call on a handle that is not alive. Handles move at every final unlock, so
// a record pointer kept past its unlock is caught.
#pragma once

#include <string.h>

#include "effects/photo_exposition/exposure.h"
#include "host/platform_hooks.h"
#include "tests/support/plugin_fixture.h"

namespace kes::test {

enum { kAverage = 1, kMode = 2, kLightness = 3 }; // "Method" values

class LongShutter : public ::testing::Test {
protected:
    void SetUp() override
    {
        bad_calls_ = handle_stats().bad_calls;
        handles_move_on_unlock(true);
        plugin = std::make_unique<LoadedPlugin>("KesLongShutter");
        ASSERT_TRUE(plugin->host);
        host().set_times(0, 100, 1);
        ASSERT_EQ(host().start(), PF_Err_NONE);
    }

    void TearDown() override
    {
        platform_hooks().page_alloc_fail_next = 0;
        platform_hooks().page_alloc_limit = 0;
        if (plugin && plugin->host) {
            EXPECT_EQ(host().finish(), PF_Err_NONE);
            EXPECT_EQ(host().in_data.sequence_data, nullptr);
            Leftovers left = host().leftovers();
            EXPECT_TRUE(left.none()) << left.handles << " handles, " << left.page_blocks << " page blocks";
            EXPECT_EQ(host().counters.handles_left_locked, 0);
        }
        EXPECT_EQ(handle_stats().bad_calls, bad_calls_);
        handles_move_on_unlock(false);
    }

    Host& host() { return *plugin->host; }

    // Renders `input` at `time` with "Method" `method` into a padded output
    // of the given size (the input's by default) that starts as `background`.
    Image render(const Image& input, int32_t time, int32_t method, PF_Err expected = PF_Err_NONE,
                 int32_t out_w = -1, int32_t out_h = -1, uint8_t background = 0xEE)
    {
        host().set_int(2, method);
        host().set_clip({input});
        Image out = Image::make(out_w < 0 ? input.width : out_w, out_h < 0 ? input.height : out_h, 8);
        std::fill(out.bytes.begin(), out.bytes.end(), background);
        EXPECT_EQ(host().render_at(time, out), expected) << "at time " << time;
        return out;
    }

    // A copy of the record, read under the handle's lock.
    ExposureRecord record()
    {
        ExposureRecord rec;
        PF_Handle h = host().in_data.sequence_data;
        EXPECT_NE(h, nullptr);
        if (!h)
            return {};
        memcpy(&rec, handle_lock(h), sizeof rec);
        handle_unlock(h);
        return rec;
    }

    std::unique_ptr<LoadedPlugin> plugin;

private:
    int bad_calls_ = 0;
};

// Every channel of every pixel v; rows padded.
inline Image flat(uint8_t v, int32_t w = 3, int32_t h = 2)
{
    return solid_image(w, h, v, v, v, v, 8);
}

} // namespace kes::test
