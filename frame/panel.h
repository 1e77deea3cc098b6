// The effect-control panel of the "Information" parameter.
#pragma once

#include "frame/host_api.h"

PF_Err panel_draw(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*);
PF_Err panel_click(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*);
