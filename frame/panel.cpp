#include "frame/panel.h"

PF_Err panel_draw(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*)
{
    return PF_Err_NONE;
}

PF_Err panel_click(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*)
{
    return PF_Err_NONE;
}
