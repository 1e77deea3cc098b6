// One effect instance driven over frames the way a host does: global setup,
// parameter setup, sequence setup, one render per frame in ascending time,
// sequence setdown, global setdown.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "host/host.h"
#include "host/plugin_library.h"
#include "tools/kesfx/params.h"
#include "tools/kesfx/plugins.h"

namespace kesfx {

// What a plug-in's error code means, for messages: "-108 (out of memory)".
std::string plugin_error_text(PF_Err err);

class EffectInstance {
public:
    // Loads the plug-in and sends global, parameter and sequence setup; a
    // plug-in error fails.
    explicit EffectInstance(const PluginFile& plugin);
    // Sends the setdowns if finish() was not reached.
    ~EffectInstance();
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    const std::vector<ParamInfo>& params() const { return params_; }
    // Resolves and applies NAME=VALUE settings; bad ones are usage errors.
    void set(const std::vector<Setting>& settings);

    // The input layer: frame i of `source` at time i * step, the layer
    // lasting count * step, `scale` time units a second.
    void set_source(kes::FrameSource source, int32_t step, uint32_t scale);
    // Renders frame `index` into `output`; a plug-in error fails.
    void render(int32_t index, kes::Image& output);
    // Sequence and global setdown; a plug-in error fails.
    void finish();

    kes::Host& host() { return *host_; }
    const PluginFile& plugin() const { return plugin_; }

private:
    PluginFile plugin_;
    std::unique_ptr<kes::PluginLibrary> library_;
    std::unique_ptr<kes::Host> host_;
    std::vector<ParamInfo> params_;
    bool running_ = false;
};

// The time scale for `fps` frames a second when one frame lasts `step` units.
uint32_t time_scale_for(AVRational fps, int32_t step);

class FrameCache;

// Renders frames [first, end) of width x height and hands each to `deliver`
// in order. `effects` are set up with sources from `cache`, effects[i]'s
// recording its decoding failures in failures[i]. One instance renders in
// order on this thread; several render at once, one thread each, each
// instance used by its own thread only: only for plug-ins declared
// order-free. The first frame that fails (a plug-in error, a frame that
// could not be decoded, or `deliver` failing) ends it with that failure,
// after the frames before it were delivered.
using Deliver = std::function<void(int index, const kes::Image& frame)>;
void render_frames(const std::vector<EffectInstance*>& effects, FrameCache& cache,
                   const std::vector<std::string>& failures, int first, int end, int width, int height,
                   const Deliver& deliver);

struct RenderRequest {
    std::string effect, input, output;
    std::vector<Setting> settings;
    int32_t time_step = 1;
    std::optional<AVRational> fps;   // default: the input's, else 25
    std::optional<int> first, end;   // frames [first, end); default: all
    bool force = false;
    bool quiet = false;
    size_t cache_bytes = 0;          // 0: default_cache_bytes()
    std::string codec;
    // Frames rendered at once, each on its own instance, for plug-ins
    // declared order-free; 0: one per core. Never more than the frames.
    int jobs = 0;
};

// Most --jobs allowed: beyond it each instance's memory is wasted.
constexpr int kMostJobs = 256;

// `kesfx render`; returns the exit status, failing with Failure otherwise.
int run_render(const RenderRequest& request);

// Set by SIGINT and SIGTERM; renders stop at the next frame.
bool interrupted();
void catch_interrupts();

} // namespace kesfx
