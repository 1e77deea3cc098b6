// The parameter-setup skeleton shared by every effect: the "Information"
// panel parameter, then the effect's own parameters from a table, then the
// parameter count and the registration of the custom panel.
#pragma once

#include "frame/host_api.h"

struct KesParam {
    const char* name;
    int32_t type;        // PF_Param_*
    PF_ParamValue value; // every field the type uses; the rest stay zero
};

// Runs the skeleton with `count` own parameters. Returns the first failing
// add_param code at once (nothing more is added, num_params is not written,
// no panel is registered), otherwise register_ui's result.
PF_Err kes_params_setup(PF_InData* in_data, PF_OutData* out_data, const KesParam* own, int count);

// Value records for the effects' tables.
inline PF_ParamValue kes_slider(int32_t valid_min, int32_t valid_max, int32_t slider_min,
                                int32_t slider_max, int32_t default_value)
{
    PF_ParamValue v = {};
    v.slider.value = default_value;
    v.slider.valid_min = valid_min;
    v.slider.valid_max = valid_max;
    v.slider.slider_min = slider_min;
    v.slider.slider_max = slider_max;
    v.slider.default_value = default_value;
    return v;
}

inline PF_ParamValue kes_float_slider(float valid_min, float valid_max, float slider_min,
                                      float slider_max, float default_value, int16_t precision,
                                      uint16_t display_flags, float curve_tolerance)
{
    PF_ParamValue v = {};
    v.fslider.value = default_value;
    v.fslider.default_value = default_value;
    v.fslider.valid_min = valid_min;
    v.fslider.valid_max = valid_max;
    v.fslider.slider_min = slider_min;
    v.fslider.slider_max = slider_max;
    v.fslider.precision = precision;
    v.fslider.display_flags = display_flags;
    v.fslider.curve_tolerance = curve_tolerance;
    return v;
}

inline PF_ParamValue kes_checkbox(int32_t default_value, const char* label)
{
    PF_ParamValue v = {};
    v.checkbox.value = default_value;
    v.checkbox.default_value = default_value;
    v.checkbox.label = label;
    return v;
}

inline PF_ParamValue kes_popup(int32_t num_choices, int32_t default_value, const char* choices)
{
    PF_ParamValue v = {};
    v.popup.value = default_value;
    v.popup.num_choices = num_choices;
    v.popup.default_value = default_value;
    v.popup.choices = choices;
    return v;
}
