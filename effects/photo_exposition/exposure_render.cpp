#include <algorithm>

#include "effects/photo_exposition/exposure.h"
#include "frame/handlers.h"
#include "frame/host_image.h"

PF_Err effect_render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output)
{
    // "Method" is 1 to 3; clamping changes nothing for those and keeps any
    // other value from a host to a method that exists.
    const int32_t method = std::clamp(params[2]->u.popup.value, 1, 3) - 1;
    PF_Handle handle = out_data->sequence_data;
    if (!handle || !output)
        return PF_Err_NONE;

    const PF_HostServices* host = in_data->services;
    auto* rec = static_cast<ExposureRecord*>(host->host_lock_handle(handle));
    if (!rec)
        return PF_Err_NONE;
    const ExposureTimes times = {in_data->current_time, in_data->total_time, in_data->local_time_step};
    const bool ok = exposure_render(rec, method, kes_image_of(params[0]->u.layer), kes_image_of(*output), times);
    host->host_unlock_handle(handle);
    return ok ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}
