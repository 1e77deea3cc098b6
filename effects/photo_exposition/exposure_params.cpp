#include "frame/handlers.h"
#include "frame/params_setup.h"

PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    static const KesParam params[] = {
        {"Method", PF_Param_POPUP, kes_popup(3, 1, "Averige|Moda|Lightness")},
    };
    return kes_params_setup(in_data, out_data, params, sizeof params / sizeof params[0]);
}
