#include "effects/lens_pro/scatter.h"
#include "frame/handlers.h"
#include "frame/host_image.h"

namespace {

// One generator for the whole loaded module, shared by every instance:
// with Animate on, each render continues where the last one, of any
// instance, stopped. The host sends one command at a time, so no lock.
uint32_t generator_state = SCATTER_STATE_AT_LOAD;

} // namespace

// The layer's times play no part: the pattern depends on the generator alone.
PF_Err effect_render(PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef* output)
{
    scatter_render(kes_image_of(params[0]->u.layer), kes_image_of(*output), params[2]->u.slider.value,
                   params[3]->u.checkbox.value != 0, &generator_state);
    return PF_Err_NONE;
}
