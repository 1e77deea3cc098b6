#include "effects/emboss/emboss.h"
#include "frame/handlers.h"

namespace {

EmbossImage image_of(const PF_EffectWorld& world)
{
    return {reinterpret_cast<uint8_t*>(world.data), world.rowbytes, world.width, world.height};
}

} // namespace

PF_Err effect_render(PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    EmbossSettings settings;
    settings.method = params[2]->u.popup.value;
    settings.light = params[3]->u.slider.value;
    settings.ambient = params[4]->u.slider.value;
    settings.sensitivity = params[5]->u.slider.value;
    emboss_render(image_of(params[0]->u.layer), image_of(*output), settings);
    return PF_Err_NONE;
}
