// The frei0r functions of one module: one embedded plug-in driven through
// its entry point by our host, as kesfx drives it, so the pixels are the
// same bytes. Hosts call these from any thread; each instance has its own
// host and images.
#include <string.h>

#include <memory>
#include <mutex>

// The header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

#include "host/host.h"
#include "tools/frei0r/declaration.h"
#include "tools/frei0r/param_values.h"
#include "tools/frei0r/rgba.h"
#include "tools/frei0r/string_param.h"

namespace {

using kes_frei0r::declaration;
using kes_frei0r::Frei0rParam;

// Our host describes images with 16-bit coordinates.
const unsigned kMostSide = 32767;

struct Instance {
    // MLT, cutting frames into strips, updates one instance from several
    // threads at once; each call has the instance to itself.
    std::mutex busy;
    kes::Host host{kes_frei0r::plugin_entry()};
    std::shared_ptr<kes::Image> input;
    kes::Image output;
};

// A plug-in that is not order-free keeps state for the whole module (Daro
// Ded's generator): its renders, on any instance, run one at a time.
std::mutex& module_render_lock()
{
    static std::mutex lock;
    return lock;
}

const Frei0rParam* param_at(int index)
{
    const auto& params = declaration().params;
    return index >= 0 && index < static_cast<int>(params.size()) ? &params[index] : nullptr;
}

Instance* construct(unsigned width, unsigned height)
{
    if (!declaration().ok || width == 0 || height == 0 || width > kMostSide || height > kMostSide)
        return nullptr;
    auto inst = std::make_unique<Instance>();
    if (inst->host.start() != PF_Err_NONE) {
        inst->host.finish();
        return nullptr;
    }
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    inst->input = std::make_shared<kes::Image>(kes::Image::make(w, h));
    inst->output = kes::Image::make(w, h);
    // One frame, shown at every time: the effects made into modules look at
    // the current frame only, and the host's time is not ours to trust.
    kes::FrameSource source;
    source.count = 1;
    source.frame = [input = inst->input](int32_t) { return std::shared_ptr<const kes::Image>(input); };
    inst->host.set_source(source);
    inst->host.set_times(0, 1, 1, 25);
    return inst.release();
}

// The plug-in's render of `in` into `out`; false when it failed.
bool render(Instance* inst, const uint32_t* in, uint32_t* out)
{
    kes_frei0r::rgba_to_image(in, inst->input.get());
    // A fresh output for every frame, cleared as kesfx gives it.
    memset(inst->output.bytes.data(), 0, inst->output.bytes.size());
    PF_Err err;
    if (declaration().order_free) {
        err = inst->host.render(inst->output);
    } else {
        std::lock_guard<std::mutex> one_at_a_time(module_render_lock());
        err = inst->host.render(inst->output);
    }
    if (err != PF_Err_NONE)
        return false;
    kes_frei0r::image_to_rgba(inst->output, out);
    return true;
}

} // namespace

#define KES_F0R_EXPORT extern "C" __attribute__((visibility("default")))

KES_F0R_EXPORT int f0r_init(void)
{
    try {
        return declaration().ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

KES_F0R_EXPORT void f0r_deinit(void)
{
    // The declaration is kept: hosts may init again, and it never changes.
}

KES_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    if (!info)
        return;
    try {
        const kes_frei0r::Declaration& d = declaration();
        info->name = d.name.c_str();
        info->author = "Kestrivale";
        info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
        info->color_model = F0R_COLOR_MODEL_RGBA8888;
        info->frei0r_version = FREI0R_MAJOR_VERSION;
        info->major_version = d.major_version;
        info->minor_version = d.minor_version;
        info->num_params = static_cast<int>(d.params.size());
        info->explanation = d.explanation.c_str();
    } catch (...) {
    }
}

KES_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index)
{
    try {
        const Frei0rParam* p = param_at(param_index);
        if (!info || !p)
            return;
        info->name = p->name.c_str();
        info->type = p->type;
        info->explanation = p->explanation.c_str();
    } catch (...) {
    }
}

KES_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    try {
        return construct(width, height);
    } catch (...) {
        return nullptr;
    }
}

KES_F0R_EXPORT void f0r_destruct(f0r_instance_t instance)
{
    auto* inst = static_cast<Instance*>(instance);
    if (!inst)
        return;
    inst->host.finish();
    delete inst;
}

KES_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index)
{
    auto* inst = static_cast<Instance*>(instance);
    const Frei0rParam* p = param_at(param_index);
    if (!inst || !param || !p)
        return;
    std::lock_guard<std::mutex> hold(inst->busy);
    PF_ParamDef& value = inst->host.params[p->info.index];
    if (p->type == F0R_PARAM_STRING) {
        if (int32_t entry = kes_frei0r::popup_entry_of(param, p->info))
            value.u.popup.value = entry;
    } else {
        kes_frei0r::set_from_double(p->info, *static_cast<const double*>(param), &value);
    }
}

KES_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index)
{
    auto* inst = static_cast<Instance*>(instance);
    const Frei0rParam* p = param_at(param_index);
    if (!inst || !param || !p)
        return;
    std::lock_guard<std::mutex> hold(inst->busy);
    const PF_ParamDef& value = inst->host.params[p->info.index];
    if (p->type == F0R_PARAM_STRING)
        *static_cast<const char**>(param) = kes_frei0r::text_of(p->info, value);
    else
        *static_cast<double*>(param) = kes_frei0r::unit_of(p->info, value);
}

// `time` is not used: the effects made into modules depend on the current
// frame only, and hosts disagree on its unit (FFmpeg passes milliseconds,
// MLT and GStreamer seconds).
KES_F0R_EXPORT void f0r_update(f0r_instance_t instance, double, const uint32_t* inframe, uint32_t* outframe)
{
    auto* inst = static_cast<Instance*>(instance);
    if (!inst || !inframe || !outframe)
        return;
    std::lock_guard<std::mutex> hold(inst->busy);
    bool done = false;
    try {
        done = render(inst, inframe, outframe);
    } catch (...) {
    }
    // No way to report a failure to a frei0r host: the frame passes through.
    if (!done && inframe != outframe)
        memmove(outframe, inframe, inst->output.bytes.size());
}
