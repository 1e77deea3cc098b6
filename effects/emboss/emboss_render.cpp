#include <algorithm>

#include "effects/emboss/emboss.h"
#include "frame/handlers.h"
#include "frame/host_image.h"

PF_Err effect_render(PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    EmbossSettings settings;
    settings.method = params[2]->u.popup.value;
    // Clamped to the sliders' valid range, which changes nothing for valid
    // values; the method needs none (unknown methods leave the copy).
    settings.light = std::clamp<int32_t>(params[3]->u.slider.value, 0, 255);
    settings.ambient = std::clamp<int32_t>(params[4]->u.slider.value, 0, 255);
    settings.sensitivity = std::clamp<int32_t>(params[5]->u.slider.value, 0, 255);
    emboss_render(kes_image_of(params[0]->u.layer), kes_image_of(*output), settings);
    return PF_Err_NONE;
}
