#include "frame/handlers.h"
#include "frame/params_setup.h"

PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    static const KesParam params[] = {
        {"Method", PF_Param_POPUP, kes_popup(3, 1, "Emboss|RayBall|Bump")},
        {"Light", PF_Param_SLIDER, kes_slider(0, 255, 0, 255, 100)},
        {"Ambient", PF_Param_SLIDER, kes_slider(0, 255, 0, 255, 100)},
        {"Sensitivity", PF_Param_SLIDER, kes_slider(0, 255, 0, 255, 100)},
    };
    return kes_params_setup(in_data, out_data, params, sizeof params / sizeof params[0]);
}
