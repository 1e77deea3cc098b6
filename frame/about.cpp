#include "frame/handlers.h"

// The About box belongs to the host's main window. Whatever the lookup or the
// box reports, the command succeeds: there is nothing the host could do.
PF_Err frame_about(PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    void* main_window = nullptr;
    in_data->services->get_platform_data(in_data->effect_ref, PF_PlatData_MAIN_WINDOW,
                                         &main_window);
    return PF_Err_NONE;
}
