#include "frame/handlers.h"
#include "frame/panel.h"

// Panel events only; the panel never reports failure to the host.
PF_Err frame_event(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, void* extra)
{
    PF_EventExtra* event = static_cast<PF_EventExtra*>(extra);
    if (!event)
        return PF_Err_NONE;
    switch (event->e_type) {
    case PF_Event_DO_CLICK:
        panel_click(in_data, out_data, params, output, event);
        break;
    case PF_Event_DRAW:
        panel_draw(in_data, out_data, params, output, event);
        break;
    default:
        break;
    }
    return PF_Err_NONE;
}
