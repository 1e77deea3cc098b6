#include "effects/strip/strip.h"
#include "frame/handlers.h"
#include "frame/params_setup.h"

PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    const PF_ParamValue slider = kes_slider(0, STRIP_VALUE_MAX, 0, STRIP_VALUE_MAX, 100);
    const KesParam params[] = {
        {"Size", PF_Param_SLIDER, slider},
        {"Space", PF_Param_SLIDER, slider},
        {"Offset", PF_Param_SLIDER, slider},
    };
    return kes_params_setup(in_data, out_data, params, sizeof params / sizeof params[0]);
}
