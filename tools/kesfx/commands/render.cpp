#include "tools/kesfx/commands/render.h"

#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <sched.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include "tools/kesfx/media/input.h"
#include "tools/kesfx/media/output.h"
#include "tools/kesfx/pipeline/frame_cache.h"
#include "tools/kesfx/pipeline/image_pool.h"
#include "tools/kesfx/pipeline/progress.h"
#include "tools/kesfx/pipeline/render_jobs.h"
#include "tools/kesfx/pipeline/write_behind.h"
#include "tools/kesfx/plugins/effect_instance.h"
#include "tools/kesfx/support/errors.h"

namespace kesfx {

namespace {

// Frames [first, end) through render_frames. A stream is decoded only as far
// as the frames in hand, a few at a time, and the run stops where it ends;
// returns the end of what was rendered.
int render_available(MediaInput& input, const std::vector<EffectInstance*>& effects,
                     const std::vector<FrameCache::Reader*>& readers, ImagePool& outputs, int first, int end,
                     const Deliver& deliver)
{
    if (!input.streamed()) {
        render_frames(effects, readers, outputs, first, end, deliver);
        return end;
    }
    const int batch = 2 * static_cast<int>(effects.size());
    int i = first;
    while (i < end && input.has_frame(i)) {
        int b = i + 1;
        while (b < end && b < i + batch && input.has_frame(b))
            ++b;
        render_frames(effects, readers, outputs, i, b, deliver);
        i = b;
    }
    return i;
}

std::string fps_text(AVRational fps)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4g", av_q2d(fps));
    return buf;
}

// The cores this process may run on (taskset, cgroups' cpusets), which can
// be fewer than the machine has.
int usable_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Frames, packets and images of one size are allocated and freed over and
// over: malloc keeps such blocks (up to its largest size below mmap) for
// the next request instead of handing them back to the system, which would
// clear fresh pages for every frame. One arena for every thread: a frame
// is often freed on another thread than the one that made it (decoded
// ahead, written behind), and per-thread arenas would each keep their own
// freed frames, which the other threads cannot reuse (a fifth more memory
// on two cores). The few large blocks a frame takes make the shared lock
// cheap.
void keep_freed_blocks()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_ARENA_MAX, 1);
}

} // namespace

uint32_t time_scale_for(AVRational fps, int32_t step)
{
    double scale = av_q2d(fps) * step;
    if (!(scale >= 1))
        return 1;
    if (scale > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(lround(scale));
}

std::pair<int, int> requested_frames(const RenderRequest& rq, int frames)
{
    int first = rq.first.value_or(0), end = rq.end.value_or(frames);
    if (first < 0 || end > frames || first >= end)
        usage_error("--frames " + std::to_string(first) + ":" + std::to_string(end) + " is not within the input's " +
                    std::to_string(frames) + " frames (0:" + std::to_string(frames) + ")");
    return {first, end};
}

AVRational render_fps(const RenderRequest& rq, AVRational input_fps)
{
    return rq.fps.value_or(input_fps.num > 0 ? input_fps : AVRational{25, 1});
}

int run_render(const RenderRequest& rq)
{
    if (rq.time_step < 1)
        usage_error("--time-step takes a whole number of 1 or more");
    keep_freed_blocks();
    std::vector<PluginFile> plugins = find_plugins();
    const PluginFile& plugin = find_effect(plugins, rq.effect);
    EffectInstance effect(plugin);
    effect.set(rq.settings);

    std::unique_ptr<MediaInput> input = open_input(rq.input, rq.frame_count, rq.allow_damaged);
    // A stream whose length is not known is rendered to its end; the layer
    // then lasts as long as 32-bit times reach, which only effects that do
    // not look at its length may be given.
    const bool open_ended = input->count() == kUnknownLength;
    if (open_ended && plugin.needs_length)
        usage_error(title(plugin) + " needs the layer's length, which " + input->description() +
                    " does not declare; give it with --frame-count N");
    const int layer_frames = open_ended ? std::numeric_limits<int32_t>::max() / rq.time_step : input->count();
    const std::pair<int, int> range = requested_frames(rq, layer_frames);
    const int first = range.first; // a plain variable: lambdas below capture it
    int end = range.second;
    AVRational fps = render_fps(rq, input->fps());

    std::vector<long> numbers;
    for (int i = first; i < end && !open_ended; ++i)
        numbers.push_back(input->number(i));
    OutputOptions oo;
    oo.open_ended = open_ended;
    oo.width = input->width();
    oo.height = input->height();
    oo.fps = fps;
    oo.force = rq.force;
    oo.codec = rq.codec;
    oo.inputs = input->files();
    std::unique_ptr<MediaOutput> output = open_output(rq.output, numbers, oo);

    const uint32_t scale = time_scale_for(fps, rq.time_step);
    // Several instances only for plug-ins whose frames do not depend on the
    // order they are rendered in.
    const int cores = usable_cores();
    int jobs = 1;
    if (plugin.order_free)
        jobs = std::clamp(rq.jobs ? rq.jobs : cores, 1, end - first);
    std::vector<std::unique_ptr<EffectInstance>> more;
    std::vector<EffectInstance*> all = {&effect};
    for (int w = 1; w < jobs; ++w) {
        more.push_back(std::make_unique<EffectInstance>(plugin));
        more.back()->set(rq.settings);
        all.push_back(more.back().get());
    }
    // Decoded frames and rendered ones come from one pool of images of the
    // input's size: after the first frames nothing is allocated. Frames are
    // decoded ahead and written behind, each on a thread of its own, one
    // frame deep: deeper queues only hold more frames, whose memory is then
    // colder in the caches. On a single core there is nothing to overlap:
    // the renders decode what they fetch and write what they make
    // themselves. A stream is decoded only as the renders reach it
    // (render_available looks ahead between them, and its reader cannot
    // serve two threads).
    const int ahead = cores > 1 ? jobs : 0, waiting = cores > 1 ? 1 : 0;
    ImagePool images(input->width(), input->height(), static_cast<size_t>(2 * jobs + ahead + waiting));
    FrameCache cache(*input, images, rq.cache_bytes ? rq.cache_bytes : default_cache_bytes());
    std::vector<std::unique_ptr<FrameCache::Reader>> readers;
    std::vector<FrameCache::Reader*> reader_of;
    for (int w = 0; w < jobs; ++w) {
        readers.push_back(cache.reader(rq.time_step));
        reader_of.push_back(readers.back().get());
        kes::FrameSource source = readers.back()->source();
        source.count = layer_frames;
        all[w]->set_source(source, rq.time_step, scale);
    }
    cache.render_until(end);
    if (!input->streamed())
        cache.decode_ahead(ahead);

    Progress progress(plugin.effect, open_ended ? 0 : end - first, progress_wanted(rq.quiet));
    if (!rq.progress_file.empty())
        progress.write_file(rq.progress_file, av_q2d(fps));
    auto start = std::chrono::steady_clock::now();
    // An effect that is not order-free carries what it made of each frame
    // into the next (a history, a random generator): frames 0 to first-1
    // run through it first, unwritten, so that a chunk's frames are those
    // of a whole render.
    const int replayed = plugin.order_free ? 0 : first;
    WriteBehind behind(
        [&](int i, std::shared_ptr<kes::Image> frame) {
            output->write(input->number(i), std::move(frame));
            progress.frame_done();
        },
        waiting);
    int done = first;
    try {
        done = render_available(*input, all, reader_of, images, first - replayed, end,
                                [&](int i, std::shared_ptr<kes::Image> frame) {
                                    if (i < first)
                                        progress.replaying(i + 1, first);
                                    else
                                        behind.push(i, std::move(frame));
                                });
    } catch (...) {
        behind.finish(); // a frame before the one that failed may have failed to be written
        throw;
    }
    behind.finish();
    cache.decode_ahead(0);
    if (done < first)
        fail(input->description() + " ended before frame " + std::to_string(first) + ", where --frames starts");
    if (done < end && !open_ended)
        fail(input->description() + " ended after " + std::to_string(done) + " frames; " +
             std::to_string(input->count()) + " were declared or given");
    end = done;
    for (EffectInstance* e : all)
        e->finish();
    output->commit();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char summary[192];
    snprintf(summary, sizeof summary, ": %d frames%s in %.1f s at %s fps", end - first,
             replayed ? (" after running the " + std::to_string(replayed) + " before them").c_str() : "", seconds,
             fps_text(fps).c_str());
    progress.finish(plugin.effect + " wrote " + output->description() + summary);
    return kExitOk;
}

} // namespace kesfx
