#include "tools/kesfx/render.h"

#include <math.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <limits>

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

std::string fps_text(AVRational fps)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4g", av_q2d(fps));
    return buf;
}

} // namespace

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
    effect.set_source(cache.source(), rq.time_step, time_scale_for(fps, rq.time_step));

    catch_interrupts();
    Progress progress(plugin.effect, end - first, progress_wanted(rq.quiet));
    auto start = std::chrono::steady_clock::now();
    for (int i = first; i < end; ++i) {
        if (interrupted())
            throw Failure(130, "interrupted; nothing was written");
        cache.set_current(i);
        kes::Image out = kes::Image::make(input->width(), input->height());
        effect.render(i, out);
        if (!cache.error().empty())
            fail(cache.error());
        output->write(input->number(i), out);
        progress.frame_done();
    }
    effect.finish();
    output->commit();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char summary[128];
    snprintf(summary, sizeof summary, ": %d frames in %.1f s at %s fps", end - first, seconds, fps_text(fps).c_str());
    progress.finish(plugin.effect + " wrote " + output->description() + summary);
    return kExitOk;
}

} // namespace kesfx
