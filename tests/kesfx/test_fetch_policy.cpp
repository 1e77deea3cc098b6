// The frame cache's policy on its own: fed the fetches of whole renders
// (each frame's begin, the frames it fetches as times turn into frames,
// before the clip's ends clamp them, and its end), as effects make them. It
// must never let go of a frame that a later render fetches again, and keep
// few frames where fetches run in order.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/kesfx/pipeline/fetch_policy.h"

namespace kes::test {
namespace {

const int kFrames = 40;

// What the render of each frame fetches, unclamped, in the order fetched.
using Trace = std::vector<std::vector<long>>;

Trace trace_of(const std::function<std::vector<long>(int)>& fetches)
{
    Trace t;
    for (int i = 0; i < kFrames; ++i)
        t.push_back(fetches(i));
    return t;
}

long clamped(long f)
{
    return std::clamp(f, 0L, long(kFrames - 1));
}

// Replays `trace` in frame order through a policy and checks, after every
// begin and end, that each frame fetched before and fetched again later is
// still needed. Returns the most frames kept at once of those fetched so
// far (what the cache would hold).
size_t replay(const Trace& trace, kesfx::FetchPolicy& policy, const std::string& name)
{
    std::vector<std::set<long>> later(trace.size() + 1); // frames fetched by renders i and after
    for (size_t i = trace.size(); i-- > 0;) {
        later[i] = later[i + 1];
        for (long f : trace[i])
            later[i].insert(clamped(f));
        later[i].insert(static_cast<long>(i)); // the frame itself, which the host gives every render
    }
    std::set<long> fetched;
    size_t most = 0;
    auto check = [&](size_t from, const char* when, int frame) {
        size_t kept = 0;
        for (long f : fetched) {
            if (later[from].count(f)) {
                EXPECT_TRUE(policy.needed(f)) << name << ": frame " << f << " let go " << when << " " << frame
                                              << ", though fetched again later";
            }
            kept += policy.needed(f);
        }
        most = std::max(most, kept);
    };
    policy.render_until(static_cast<int>(trace.size()));
    for (size_t i = 0; i < trace.size(); ++i) {
        const int frame = static_cast<int>(i);
        policy.begin(frame);
        check(i, "at the start of frame", frame);
        policy.fetch(frame, frame); // as our host fetches the frame itself
        fetched.insert(frame);
        for (long f : trace[i]) {
            policy.fetch(frame, f);
            fetched.insert(clamped(f));
        }
        policy.end(frame);
        check(i + 1, "at the end of frame", frame);
    }
    return most;
}

TEST(KesfxFetchPolicy, KeepsWhatLaterRendersFetchAndLittleElse)
{
    struct Case {
        const char* name;
        Trace trace;
        bool in_order;   // what the policy should find
        size_t most;     // frames kept at once, at most
    };
    const Case cases[] = {
        {"a trail of every second frame, 8 back, stopping at the clip's first frame",
         trace_of([](int i) {
             std::vector<long> v;
             for (int k = i; k >= std::max(0, i - 8); k -= 2)
                 v.push_back(k);
             return v;
         }),
         true, 10},
        // The frames between the rendered one and the ramp's: each render
        // shows its own frame too.
        {"a ramp forwards at 1.5 times with a cross-fade, past the clip's end",
         trace_of([](int i) { return std::vector<long>{i * 3 / 2, i * 3 / 2 + 1}; }), true, kFrames / 2},
        {"a ramp backwards", trace_of([](int i) { return std::vector<long>{kFrames - 1 - i}; }), false, kFrames},
        // The hold reached 9 frames back, which is learnt for good.
        {"a time held from frame 10 to 19",
         trace_of([](int i) { return std::vector<long>{i >= 10 && i < 20 ? 10 : i}; }), true, 12},
        {"a window of 3 each side, reaching past both of the clip's ends",
         trace_of([](int i) {
             std::vector<long> v;
             for (int k = -3; k <= 3; ++k)
                 v.push_back(i + k);
             return v;
         }),
         true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kesfx::FetchPolicy policy(kFrames, true);
        size_t most = replay(c.trace, policy, c.name);
        EXPECT_EQ(policy.in_order(), c.in_order);
        EXPECT_LE(most, c.most);
        EXPECT_TRUE(policy.all_rendered());
        for (long f = 0; f < kFrames; ++f)
            EXPECT_FALSE(policy.needed(f)) << "frame " << f << " kept after the last render";
    }
}

// Frames that cannot be read again (a stream) are all kept while renders
// run; the store's bound decides. Before the first render nothing is known.
TEST(KesfxFetchPolicy, KeepsEverythingWhereItCannotBeSure)
{
    kesfx::FetchPolicy unread(kFrames, true);
    EXPECT_TRUE(unread.needed(0) && unread.needed(kFrames - 1));
    EXPECT_EQ(unread.ahead(1), -1);

    kesfx::FetchPolicy stream(kFrames, false);
    replay(trace_of([](int i) { return std::vector<long>{i}; }), stream, "a stream");
    kesfx::FetchPolicy stream_midway(kFrames, false);
    stream_midway.begin(0);
    stream_midway.end(0);
    stream_midway.begin(1);
    EXPECT_TRUE(stream_midway.needed(0));
}

// Where the renders go next, and what lies farthest from them.
TEST(KesfxFetchPolicy, TellsWhatComesNextAndWhatIsFarthest)
{
    kesfx::FetchPolicy policy(kFrames, true, 2);
    for (int i = 0; i < 5; ++i) { // double speed: frame i shows frame 2i
        policy.begin(i);
        policy.fetch(i, 2 * i);
        policy.end(i);
    }
    EXPECT_EQ(policy.ahead(1), 10); // from frame 8, the stride 2
    EXPECT_EQ(policy.ahead(2), 12);
    EXPECT_TRUE(policy.needed(12));
    EXPECT_TRUE(policy.needed(3)) << "the frame of the render before the last: a trail may step back to it";
    EXPECT_FALSE(policy.needed(2));
    policy.begin(5);
    EXPECT_LT(policy.distance(6), policy.distance(1));
    EXPECT_EQ(policy.distance(5), 0);
    kesfx::FetchPolicy near_end(kFrames, true, 2);
    near_end.begin(kFrames - 1);
    near_end.end(kFrames - 1);
    EXPECT_EQ(near_end.ahead(1), -1) << "nothing past the clip";
}

} // namespace
} // namespace kes::test
