#include "effects/camera_noise/grain.h"
#include "frame/handlers.h"
#include "frame/host_image.h"

PF_Err effect_render(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    // A layer whose frames last no time has nothing to show: the output is left alone.
    if (in_data->local_time_step == 0)
        return PF_Err_NONE;
    if (!grain_render(kes_image_of(params[0]->u.layer), kes_image_of(*output), params[2]->u.slider.value))
        return PF_Err_OUT_OF_MEMORY;
    return PF_Err_NONE;
}
