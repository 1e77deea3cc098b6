#include "frame/handlers.h"
#include "frame/params_setup.h"

// No parameters of its own: the layer and the "Information" panel.
PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    return kes_params_setup(in_data, out_data, nullptr, 0);
}
