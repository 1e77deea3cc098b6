#include "effects/lens_pro/scatter.h"
#include "frame/handlers.h"
#include "frame/params_setup.h"

PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    const KesParam params[] = {
        {"Amound", PF_Param_SLIDER,
         kes_slider(0, SCATTER_RADIUS_MAX, 0, SCATTER_RADIUS_MAX, SCATTER_RADIUS_DEFAULT)},
        {" ", PF_Param_CHECKBOX, kes_checkbox(0, "Animate")},
    };
    return kes_params_setup(in_data, out_data, params, sizeof params / sizeof params[0]);
}
