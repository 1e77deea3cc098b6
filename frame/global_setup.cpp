#include "frame/handlers.h"
#include "frame/version.h"

PF_Err frame_global_setup(PF_InData*, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    out_data->my_version = KES_MY_VERSION;
    out_data->out_flags = KES_OUT_FLAGS;
    return PF_Err_NONE;
}
