// The render: carries out the frame's plan with the host's frames, copy and
// fill. Every frame fetched is handed back on every path.
#include <stdint.h>

#include "effects/custom_speed/speed_blend.h"
#include "effects/custom_speed/speed_params.h"
#include "effects/custom_speed/speed_plan.h"
#include "frame/handlers.h"
#include "frame/host_frame_source.h"
#include "frame/host_image.h"

namespace {

int16_t rect_side(int32_t v)
{
    return static_cast<int16_t>(v < 0 ? 0 : v > INT16_MAX ? INT16_MAX : v);
}

// The whole output in the host's 16-bit rectangle form.
PF_Rect whole_rect(const PF_LayerDef& output)
{
    return PF_Rect{0, 0, rect_side(output.height), rect_side(output.width)};
}

PF_Err clear(PF_InData* in_data, PF_LayerDef* output)
{
    const PF_Rect r = whole_rect(*output);
    return in_data->services->fill(in_data->effect_ref, nullptr, &r, output);
}

PF_EffectWorld world_of(const KesFrame& f)
{
    PF_EffectWorld w;
    w.data = reinterpret_cast<PF_Pixel*>(const_cast<uint8_t*>(f.data));
    w.rowbytes = f.rowbytes;
    w.width = f.width;
    w.height = f.height;
    return w;
}

PF_Err show_direct(PF_InData* in_data, PF_LayerDef* output, const KesFrameSource& src, int32_t time)
{
    KesFrame f;
    if (PF_Err err = src.fetch(src.context, time, &f))
        return err;
    PF_Err err;
    if (f.data) {
        const PF_EffectWorld from = world_of(f);
        const PF_Rect r = whole_rect(*output);
        err = in_data->services->copy(in_data->effect_ref, &from, output, nullptr, &r);
    } else {
        err = clear(in_data, output);
    }
    const PF_Err in_err = src.release(src.context, &f);
    return err ? err : in_err;
}

PF_Err show_blend(PF_InData* in_data, PF_LayerDef* output, const KesFrameSource& src,
                  const SpeedPlan& plan)
{
    KesFrame a, b;
    if (PF_Err err = src.fetch(src.context, plan.time_a, &a))
        return err;
    if (PF_Err err = src.fetch(src.context, plan.time_b, &b)) {
        src.release(src.context, &a);
        return err;
    }
    PF_Err fill_err = PF_Err_NONE;
    if (!a.data || !b.data)
        fill_err = clear(in_data, output);
    else
        speed_blend_frames(a, b, kes_image_of(*output), plan.weight);
    const PF_Err a_in = src.release(src.context, &a);
    const PF_Err b_in = src.release(src.context, &b);
    // A failed hand-back of either frame is reported, B's first.
    if (fill_err)
        return fill_err;
    return b_in ? b_in : a_in;
}

} // namespace

PF_Err effect_render(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    const SpeedTimes times = {in_data->current_time, in_data->total_time, in_data->local_time_step};
    const SpeedPlan plan = speed_plan(times, speed_settings(params));

    HostFrameSource storage;
    const KesFrameSource src = host_frame_source(in_data, &storage);
    switch (plan.path) {
    case SPEED_UNTOUCHED:
        return PF_Err_NONE;
    case SPEED_CLEAR:
        return clear(in_data, output);
    case SPEED_DIRECT:
        return show_direct(in_data, output, src, plan.time);
    case SPEED_BLEND:
        return show_blend(in_data, output, src, plan);
    }
    return PF_Err_NONE;
}
