// The common handler signature and the handlers the command table dispatches
// to. The frame defines the shared ones; each effect folder defines
// effect_params_setup and effect_render, and either its own sequence handlers
// or links frame/no_sequence_data.cpp.
#pragma once

#include "frame/host_api.h"

typedef PF_Err (*KesHandler)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output);

PF_Err frame_about(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
PF_Err frame_global_setup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
PF_Err frame_event(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void* extra);

PF_Err effect_params_setup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
PF_Err effect_render(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
PF_Err effect_sequence_setup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
PF_Err effect_sequence_resetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
PF_Err effect_sequence_release(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*);
