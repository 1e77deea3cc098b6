#include "effects/echo/echo_blend.h"
#include "frame/handlers.h"
#include "frame/params_setup.h"

PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    static const KesParam params[] = {
        {"Length", PF_Param_FLOAT_SLIDER,
         kes_float_slider(0, 100, 0, 100, 30, 1, PF_ValueDisplay_PERCENT, 0.05f)},
        {"Each from frames", PF_Param_SLIDER, kes_slider(1, 100, 1, 30, 2)},
        {"Method", PF_Param_POPUP, kes_popup(2, ECHO_AVERAGE, "Averige|Lightness")},
        {"Use Fade", PF_Param_CHECKBOX, kes_checkbox(1, " ")},
    };
    return kes_params_setup(in_data, out_data, params, sizeof params / sizeof params[0]);
}
