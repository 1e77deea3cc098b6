#include "effects/echo/echo.h"
#include "frame/handlers.h"
#include "frame/host_frame_source.h"
#include "frame/host_image.h"
#include "frame/world_rect.h"

PF_Err effect_render(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    EchoSettings settings;
    settings.length = params[2]->u.fslider.value;
    settings.each = params[3]->u.slider.value;
    settings.method = params[4]->u.popup.value;
    settings.fade = params[5]->u.checkbox.value;
    EchoTimes times = {in_data->current_time, in_data->total_time, in_data->local_time_step};

    HostFrameSource storage;
    KesFrameSource source = host_frame_source(in_data, &storage);
    bool clear = false;
    PF_Err err = echo_render(kes_image_of(params[0]->u.layer), kes_image_of(*output), settings, times,
                             source, &clear);
    if (err || !clear)
        return err;
    // A frame of the trail had no pixels: the whole output goes transparent black.
    PF_Rect all = kes_world_rect(*output);
    return in_data->services->fill(in_data->effect_ref, nullptr, &all, output);
}
