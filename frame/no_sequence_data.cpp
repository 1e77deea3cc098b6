// Sequence handlers of the effects that keep no per-instance data.
#include "frame/handlers.h"

PF_Err effect_sequence_setup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    return PF_Err_NONE;
}

PF_Err effect_sequence_resetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    return PF_Err_NONE;
}

PF_Err effect_sequence_release(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    return PF_Err_NONE;
}
