// Several frames rendered at once: the same bytes as one at a time, for the
// effects declared order-free, and the order-bound ones left to one
// instance whatever --jobs says; a failure ends it at the first failing
// frame with the same message.
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/kesfx/effect_cases.h"
#include "tests/kesfx/kesfx_support.h"
#include "tests/support/plugin_fixture.h"
#include "tools/kesfx/media/input.h"
#include "tools/kesfx/pipeline/frame_cache.h"
#include "tools/kesfx/pipeline/renderer.h"
#include "tools/kesfx/pipeline/stages.h"
#include "tools/kesfx/pipeline/write_behind.h"
#include "tools/kesfx/plugins/plugin_files.h"
#include "tools/kesfx/support/errors.h"

namespace fs = std::filesystem;

namespace kes::test {
namespace {

TEST(KesfxJobs, SameBytesWithOneOrSeveralJobs)
{
    TempDir dir;
    const int frames = 12;
    write_sequence(dir / "f_%02d.png", coded_clip(24, 16, frames), 0);
    for (const EffectCase& c : kEffectCases) {
        SCOPED_TRACE(c.deliverable);
        if (!is_built(c.deliverable))
            continue;
        // One job, four, and the default on a single core, where kesfx
        // decodes and writes on the rendering thread.
        std::vector<std::string> outputs[3];
        for (int run = 0; run < 3; ++run) {
            std::string jobs = run == 0 ? "1" : run == 1 ? "4" : "one-core";
            std::vector<std::string> args = {"render", c.deliverable, "f_%02d.png",
                                             std::string(c.deliverable) + jobs + "_%02d.png", "--quiet"};
            if (run < 2)
                args.insert(args.end(), {"--jobs", jobs});
            args.insert(args.end(), c.settings.begin(), c.settings.end());
            cpu_set_t all, one;
            ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
            if (run == 2) { // kesfx inherits it
                CPU_ZERO(&one);
                for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                    if (CPU_ISSET(cpu, &all)) {
                        CPU_SET(cpu, &one);
                        break;
                    }
                ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            }
            KesfxRun r = run_kesfx(args, dir.path());
            sched_setaffinity(0, sizeof all, &all);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            for (int i = 0; i < frames; ++i) {
                char name[64];
                snprintf(name, sizeof name, "%s%s_%02d.png", c.deliverable, jobs.c_str(), i);
                outputs[run].push_back(file_bytes(dir / name));
            }
        }
        for (int run : {1, 2})
            for (int i = 0; i < frames; ++i)
                EXPECT_TRUE(outputs[0][i] == outputs[run][i]) << "frame " << i << " differs in run " << run;
        EXPECT_GT(std::set<std::string>(outputs[0].begin(), outputs[0].end()).size(), 1u)
            << "the settings should make the frames differ";
    }
}

// The render stage on its own serves any frame on request, as a live
// preview asks for them (ahead, back, the same again), with the bytes of a
// whole render: an effect that carries state from frame to frame replays
// its sequence from frame 0 where it must.
TEST(KesfxJobs, AnyFrameOnRequestHasTheBytesOfAWholeRender)
{
    TempDir dir;
    const int frames = 12;
    write_sequence(dir / "f_%02d.png", coded_clip(24, 16, frames), 0);
    for (const EffectCase& c : kEffectCases) {
        SCOPED_TRACE(c.deliverable);
        if (!is_built(c.deliverable))
            continue;
        std::vector<std::string> args = {"render", c.deliverable, "f_%02d.png", "whole_%02d.png", "--quiet", "-y"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        KesfxRun r = run_kesfx(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<Image> whole = read_all(dir / "whole_%02d.png");

        setenv("KESFX_PLUGIN_DIR", fs::path(plugin_path(c.deliverable)).parent_path().c_str(), 1);
        std::vector<kesfx::PluginFile> plugins = kesfx::find_plugins();
        std::unique_ptr<kesfx::MediaInput> input = kesfx::open_input(dir / "f_%02d.png");
        kesfx::ImagePool images(input->width(), input->height());
        kesfx::FrameCache cache(*input, images, size_t(64) << 20);
        kesfx::EffectSetup setup;
        setup.plugin = kesfx::find_effect(plugins, c.deliverable);
        for (size_t i = 1; i < c.settings.size(); i += 2) {
            const std::string& set = c.settings[i];
            setup.settings.push_back({set.substr(0, set.find('=')), set.substr(set.find('=') + 1)});
        }
        setup.layer_frames = input->count();
        kesfx::Renderer renderer(setup, cache, images, 1);
        for (int i : {7, 8, 3, 11, 0, 5, 5, 6}) {
            std::shared_ptr<Image> frame = renderer.render(i);
            EXPECT_TRUE(frame->same_pixels(whole[i])) << "frame " << i;
        }
        renderer.finish();
    }
}

// The plug-in fails to fetch the frames at two times on every instance; the
// frames before the first that fails are delivered, in order, then its
// failure ends the render: with several instances exactly as with one.
TEST(KesfxJobs, FirstFailingFrameEndsItAsInOrder)
{
    if (!is_built("KesTrails"))
        GTEST_SKIP() << "KesTrails is not built";
    TempDir dir;
    const int frames = 16;
    write_sequence(dir / "f_%02d.png", coded_clip(8, 6, frames), 0);
    setenv("KESFX_PLUGIN_DIR", fs::path(plugin_path("KesTrails")).parent_path().c_str(), 1);
    std::vector<kesfx::PluginFile> plugins = kesfx::find_plugins();
    const kesfx::PluginFile& plugin = kesfx::find_effect(plugins, "KesTrails");

    struct Outcome {
        std::vector<int> delivered;
        std::string error;
    };
    auto render = [&](int jobs) {
        std::unique_ptr<kesfx::MediaInput> input = kesfx::open_input(dir / "f_%02d.png");
        kesfx::ImagePool images(input->width(), input->height());
        kesfx::FrameCache cache(*input, images, size_t(64) << 20);
        std::vector<HostProbe> probes(jobs); // outlive the instances, which use them up to setdown
        kesfx::EffectSetup setup;
        setup.plugin = plugin;
        setup.settings = {{"Each from frames", "1"}, {"Length", "20"}};
        setup.layer_frames = input->count();
        kesfx::Renderer renderer(setup, cache, images, jobs);
        for (int w = 0; w < jobs; ++w) {
            probes[w].faults.fetch_error_at = {{9, PF_Err_OUT_OF_MEMORY}, {13, PF_Err_OUT_OF_MEMORY}};
            renderer.instance(w).host().probe = &probes[w];
        }
        Outcome o;
        try {
            kesfx::render_frames(renderer, 0, frames, jobs + 1,
                                 [&](int i, std::shared_ptr<Image>) { o.delivered.push_back(i); });
        } catch (const kesfx::Failure& f) {
            o.error = f.what();
        }
        return o;
    };
    Outcome one = render(1);
    ASSERT_NE(one.error.find("failed at frame 9: error -108 (out of memory)"), std::string::npos) << one.error;
    for (int jobs : {2, 4, 16}) {
        SCOPED_TRACE(jobs);
        Outcome several = render(jobs);
        EXPECT_EQ(several.error, one.error);
        EXPECT_EQ(several.delivered, one.delivered);
    }
}

// Frames written behind (on a thread of its own, or on the caller's at
// depth 0) go out in order; a write that fails fails the push after it (at
// once at depth 0) and finish(), with its own failure, and nothing after it
// is written.
TEST(KesfxWriteBehind, WritesInOrderAndReportsTheFirstFailure)
{
    for (size_t depth : {0, 1, 3}) {
        SCOPED_TRACE(depth);
        std::vector<int> written;
        kesfx::WriteBehind behind(
            [&](int i, std::shared_ptr<Image>) {
                if (i == 5)
                    kesfx::fail("cannot write frame 5");
                written.push_back(i);
            },
            depth);
        std::string error;
        int pushed = 0;
        try {
            for (; pushed < 40; ++pushed)
                behind.push(pushed, std::make_shared<Image>());
            behind.finish();
        } catch (const kesfx::Failure& f) {
            error = f.what();
        }
        EXPECT_EQ(error, "cannot write frame 5");
        EXPECT_EQ(written, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_LE(pushed, static_cast<int>(6 + depth + 1)); // the failure stops the pushes soon
        try {
            behind.finish();
            ADD_FAILURE() << "finish() after a failed write succeeded";
        } catch (const kesfx::Failure& f) {
            EXPECT_EQ(std::string(f.what()), "cannot write frame 5");
        }
    }
}

} // namespace
} // namespace kes::test
