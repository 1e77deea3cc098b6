// The effect's own parameters and how a render or a panel draw reads them.
#pragma once

#include "effects/custom_speed/speed_plan.h"
#include "frame/host_api.h"

// Indices into the parameter array (0 the layer, 1 the panel).
enum {
    SPEED_PARAM_START = 2,
    SPEED_PARAM_END = 3,
    SPEED_PARAM_MIX = 4,
    SPEED_PARAM_FIX = 5,
};

// The values of params[2..5], each clamped to its valid range (which
// changes nothing for valid values), the speeds narrowed to single
// precision.
SpeedSettings speed_settings(PF_ParamDef* params[]);
