// The effect-control panel of the "Information" parameter: title, version,
// the manual icon (opens the manual) and the logo (opens the About box).
#pragma once

#include "frame/host_api.h"
#include "platform/windows.h"

PF_Err panel_draw(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*);
PF_Err panel_click(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*);

// What the effect adds to its panel, drawn last on `dc` from the parameter
// values of the draw event. An effect folder that draws nothing links
// frame/no_panel_drawing.cpp instead of defining it.
void effect_panel_draw(HDC dc, PF_ParamDef* params[]);
