#include "tools/kesfx/render.h"

#include <math.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "tools/kesfx/errors.h"
#include "tools/kesfx/frame_cache.h"
#include "tools/kesfx/media_input.h"
#include "tools/kesfx/media_output.h"
#include "tools/kesfx/progress.h"

namespace kesfx {

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int sig)
{
    if (stop_requested.exchange(true)) { // a second signal ends it at once
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

// Frame `index` through `effect` into a fresh output, as the host gives it;
// a frame it fetched that could not be decoded (`*failure`) fails it.
kes::Image render_frame(EffectInstance& effect, int index, int width, int height, const std::string* failure)
{
    kes::Image out = kes::Image::make(width, height);
    effect.render(index, out);
    if (!failure->empty())
        fail(*failure);
    return out;
}

// One instance, frames in order.
void render_in_order(EffectInstance& effect, FrameCache& cache, const std::string& failure, int first, int end,
                     int width, int height, const Deliver& deliver)
{
    for (int i = first; i < end; ++i) {
        if (interrupted())
            throw Failure(130, "interrupted; nothing was written");
        cache.set_current(i);
        deliver(i, render_frame(effect, i, width, height, &failure));
    }
}

// Frames [first, end) on one thread per instance, each instance used by its
// own thread only. Threads take the next frame while it lies within a
// window of those not yet delivered; this thread delivers them in order, so
// the first frame that fails is the one reported, as in order.
void render_at_once(const std::vector<EffectInstance*>& effects, FrameCache& cache,
                    const std::vector<std::string>& failures, int first, int end, int width, int height,
                    const Deliver& deliver)
{
    struct Result {
        kes::Image image;
        std::exception_ptr error;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Result> done;
    int next = first, delivered = first, last = end; // no frame past one that failed is needed
    bool stop = false;
    const int window = 2 * static_cast<int>(effects.size());

    auto work = [&](size_t w) {
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next >= last || next < delivered + window; });
                if (stop || next >= last || interrupted())
                    return;
                i = next++;
            }
            Result r;
            cache.add_current(i);
            try {
                r.image = render_frame(*effects[w], i, width, height, &failures[w]);
            } catch (...) {
                r.error = std::current_exception();
            }
            cache.remove_current(i);
            const bool failed = r.error != nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.emplace(i, std::move(r));
                if (failed)
                    last = std::min(last, i + 1);
            }
            changed.notify_all();
            if (failed)
                return; // an instance that failed is sent nothing more but its setdown
        }
    };
    std::vector<std::thread> threads;
    auto stop_all = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    };
    try {
        for (size_t w = 0; w < effects.size(); ++w)
            threads.emplace_back(work, w);
        for (int i = first; i < end; ++i) {
            Result r;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Signals do not wake a wait: look at them now and then.
                while (!interrupted() && !done.count(i))
                    changed.wait_for(lock, std::chrono::milliseconds(50));
                if (interrupted())
                    throw Failure(130, "interrupted; nothing was written");
                auto it = done.find(i);
                r = std::move(it->second);
                done.erase(it);
                delivered = i + 1;
            }
            changed.notify_all();
            if (r.error)
                std::rethrow_exception(r.error);
            deliver(i, r.image);
        }
    } catch (...) {
        stop_all();
        throw;
    }
    stop_all();
}

std::string fps_text(AVRational fps)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4g", av_q2d(fps));
    return buf;
}

} // namespace

void render_frames(const std::vector<EffectInstance*>& effects, FrameCache& cache,
                   const std::vector<std::string>& failures, int first, int end, int width, int height,
                   const Deliver& deliver)
{
    if (effects.size() == 1)
        render_in_order(*effects[0], cache, failures[0], first, end, width, height, deliver);
    else
        render_at_once(effects, cache, failures, first, end, width, height, deliver);
}

bool interrupted()
{
    return stop_requested.load();
}

void catch_interrupts()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string plugin_error_text(PF_Err err)
{
    std::string text = std::to_string(err);
    switch (err) {
    case PF_Err_OUT_OF_MEMORY: return text + " (out of memory)";
    case kes::kHostErrBadParam: return text + " (a host service was called with something it cannot use)";
    default: return text + " (an error of the plug-in or the host)";
    }
}

EffectInstance::EffectInstance(const PluginFile& plugin) : plugin_(plugin)
{
    library_ = load(plugin);
    host_ = std::make_unique<kes::Host>(library_->entry());
    running_ = true;
    if (PF_Err err = host_->start())
        fail(title(plugin_) + " failed to set up: error " + plugin_error_text(err));
    params_ = user_params(*host_);
}

EffectInstance::~EffectInstance()
{
    if (running_)
        host_->finish();
}

void EffectInstance::set(const std::vector<Setting>& settings)
{
    apply_values(*host_, resolve(params_, settings, title(plugin_)));
}

void EffectInstance::set_source(kes::FrameSource source, int32_t step, uint32_t scale)
{
    int64_t total = static_cast<int64_t>(source.count) * step;
    if (step < 1 || total > std::numeric_limits<int32_t>::max())
        usage_error("--time-step " + std::to_string(step) + " makes the layer's " + std::to_string(source.count) +
                    " frames too long for 32-bit times");
    host_->set_times(0, static_cast<int32_t>(total), step, scale);
    host_->set_source(std::move(source));
}

void EffectInstance::render(int32_t index, kes::Image& output)
{
    host_->in_data.current_time = index * host_->in_data.local_time_step;
    if (PF_Err err = host_->render(output))
        fail(title(plugin_) + " failed at frame " + std::to_string(index) + ": error " + plugin_error_text(err));
}

void EffectInstance::finish()
{
    running_ = false;
    if (PF_Err err = host_->finish())
        fail(title(plugin_) + " failed at sequence setdown: error " + plugin_error_text(err));
}

uint32_t time_scale_for(AVRational fps, int32_t step)
{
    double scale = av_q2d(fps) * step;
    if (!(scale >= 1))
        return 1;
    if (scale > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(lround(scale));
}

int run_render(const RenderRequest& rq)
{
    if (rq.time_step < 1)
        usage_error("--time-step takes a whole number of 1 or more");
    std::vector<PluginFile> plugins = find_plugins();
    const PluginFile& plugin = find_effect(plugins, rq.effect);
    EffectInstance effect(plugin);
    effect.set(rq.settings);

    std::unique_ptr<MediaInput> input = open_input(rq.input);
    int first = rq.first.value_or(0), end = rq.end.value_or(input->count());
    if (first < 0 || end > input->count() || first >= end)
        usage_error("--frames " + std::to_string(first) + ":" + std::to_string(end) + " is not within the input's " +
                    std::to_string(input->count()) + " frames (0:" + std::to_string(input->count()) + ")");
    AVRational fps = rq.fps.value_or(input->fps().num > 0 ? input->fps() : AVRational{25, 1});

    std::vector<long> numbers;
    for (int i = first; i < end; ++i)
        numbers.push_back(input->number(i));
    OutputOptions oo;
    oo.width = input->width();
    oo.height = input->height();
    oo.fps = fps;
    oo.force = rq.force;
    oo.codec = rq.codec;
    oo.inputs = input->files();
    std::unique_ptr<MediaOutput> output = open_output(rq.output, numbers, oo);

    FrameCache cache(*input, rq.cache_bytes ? rq.cache_bytes : default_cache_bytes());
    const uint32_t scale = time_scale_for(fps, rq.time_step);
    // Several instances only for plug-ins whose frames do not depend on the
    // order they are rendered in; each has its own record of decoding
    // failures met by its renders.
    int jobs = 1;
    if (plugin.order_free)
        jobs = std::clamp(rq.jobs ? rq.jobs : static_cast<int>(std::thread::hardware_concurrency()), 1, end - first);
    std::vector<std::unique_ptr<EffectInstance>> more;
    std::vector<EffectInstance*> all = {&effect};
    for (int w = 1; w < jobs; ++w) {
        more.push_back(std::make_unique<EffectInstance>(plugin));
        more.back()->set(rq.settings);
        all.push_back(more.back().get());
    }
    std::vector<std::string> failures(jobs);
    for (int w = 0; w < jobs; ++w)
        all[w]->set_source(cache.source(&failures[w]), rq.time_step, scale);

    catch_interrupts();
    Progress progress(plugin.effect, end - first, progress_wanted(rq.quiet));
    auto start = std::chrono::steady_clock::now();
    Deliver deliver = [&](int i, const kes::Image& frame) {
        output->write(numbers[i - first], frame);
        progress.frame_done();
    };
    render_frames(all, cache, failures, first, end, input->width(), input->height(), deliver);
    for (EffectInstance* e : all)
        e->finish();
    output->commit();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char summary[128];
    snprintf(summary, sizeof summary, ": %d frames in %.1f s at %s fps", end - first, seconds, fps_text(fps).c_str());
    progress.finish(plugin.effect + " wrote " + output->description() + summary);
    return kExitOk;
}

} // namespace kesfx
