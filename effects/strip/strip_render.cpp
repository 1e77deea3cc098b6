#include "effects/strip/strip.h"
#include "frame/handlers.h"
#include "frame/host_image.h"

PF_Err effect_render(PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    StripSettings settings;
    settings.size = params[2]->u.slider.value;
    settings.space = params[3]->u.slider.value;
    settings.offset = params[4]->u.slider.value;
    strip_render(kes_image_of(params[0]->u.layer), kes_image_of(*output), settings);
    return PF_Err_NONE;
}
