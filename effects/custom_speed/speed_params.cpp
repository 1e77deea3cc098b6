#include "effects/custom_speed/speed_params.h"

#include "frame/handlers.h"
#include "frame/params_setup.h"

namespace {

// Both speed sliders: valid -1 to 15, slider 0 to 5, default 1 (normal
// speed), one decimal shown, curve tolerance 0.05.
const PF_ParamValue kSpeed = kes_float_slider(-1.0f, 15.0f, 0.0f, 5.0f, 1.0f, 1, 0, 0.05f);
const PF_ParamValue kOnBox = kes_checkbox(1, " ");

const KesParam kParams[] = {
    {"Start Speed-Up", PF_Param_FLOAT_SLIDER, kSpeed},
    {"End\tSpeed-Up", PF_Param_FLOAT_SLIDER, kSpeed},
    {"Use Mix", PF_Param_CHECKBOX, kOnBox},
    {"Fix Length", PF_Param_CHECKBOX, kOnBox},
};

float speed_of(const PF_ParamDef* p)
{
    const double v = p->u.fslider.value;
    if (v != v) // NaN: play at the default speed
        return kSpeed.fslider.default_value;
    if (v < kSpeed.fslider.valid_min)
        return kSpeed.fslider.valid_min;
    if (v > kSpeed.fslider.valid_max)
        return kSpeed.fslider.valid_max;
    return static_cast<float>(v);
}

int32_t box_of(const PF_ParamDef* p)
{
    const int32_t v = p->u.checkbox.value;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

} // namespace

PF_Err effect_params_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*)
{
    return kes_params_setup(in_data, out_data, kParams, sizeof kParams / sizeof kParams[0]);
}

SpeedSettings speed_settings(PF_ParamDef* params[])
{
    SpeedSettings s;
    s.start = speed_of(params[SPEED_PARAM_START]);
    s.end = speed_of(params[SPEED_PARAM_END]);
    s.mix = box_of(params[SPEED_PARAM_MIX]);
    s.fix = box_of(params[SPEED_PARAM_FIX]);
    return s;
}
