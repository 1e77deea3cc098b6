// The host's plug-in interface as this project uses it: the records the host
// passes to `main`, the constants the plug-ins exchange with it, and the
// services it offers. Our own host (host/) and every plug-in compile against
// this one header, so its layout is the contract between them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PF_Err;
enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = -108,
};

// Command selectors. Selectors 2, 9, 10, 12, 13 and 14 exist in the host but
// no plug-in of ours acts on them.
typedef int32_t PF_Cmd;
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_RENDER = 11,
    PF_Cmd_EVENT = 15,
    PF_Cmd_COUNT = 16, // selectors at or above this (unsigned) are ignored
};

// Parameter types.
enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_CHECKBOX = 4,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
};

// Parameter user-interface flags.
enum { PF_PUI_CONTROL = 2 }; // the plug-in draws the parameter's control itself

// Value display flags of a floating slider.
enum { PF_ValueDisplay_PERCENT = 1 };

// Output flags reported at global setup.
enum {
    PF_OutFlag_NON_PARAM_VARY = 0x4,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 0x10,
    PF_OutFlag_USE_OUTPUT_EXTENT = 0x40,
    PF_OutFlag_PIX_INDEPENDENT = 0x400,
    PF_OutFlag_CUSTOM_UI = 0x8000,
    PF_OutFlag_BIT_26 = 0x4000000, // declared by every plug-in; nothing depends on it
};

// Windows a custom control can receive events in.
enum {
    PF_Window_COMP = 0,
    PF_Window_LAYER = 1,
    PF_Window_EFFECT = 2,
};

// Event types of PF_Cmd_EVENT.
enum {
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAW = 4,
};

// Event in-flags.
enum { PF_EI_DONT_DRAW = 1 };

// Event mask of PF_CustomUIInfo: which windows' events the plug-in wants.
enum {
    PF_CustomEvents_COMP = 1,
    PF_CustomEvents_LAYER = 2,
    PF_CustomEvents_EFFECT = 4,
};

// What get_platform_data can be asked for.
enum { PF_PlatData_MAIN_WINDOW = 0 };

// What the drawing-surface query can be asked for.
enum { PF_Drawing_DEVICE_CONTEXT = 0 };

typedef void* PF_ProgPtr;  // the host's reference to one effect instance
typedef void** PF_Handle;  // a pointer to the pointer of a movable block
typedef void* PF_DrawPort; // the host's drawing port of a context

typedef struct PF_Rect {
    int16_t top, left, bottom, right;
} PF_Rect;

typedef struct PF_Point {
    int16_t v, h;
} PF_Point;

typedef struct PF_Pixel {
    uint8_t alpha, red, green, blue;
} PF_Pixel;

typedef struct PF_EffectWorld {
    PF_Pixel* data;   // null when a fetched layer has no pixels
    int32_t rowbytes; // bytes from one row to the next
    int32_t width;
    int32_t height;
} PF_EffectWorld;
typedef PF_EffectWorld PF_LayerDef;

typedef struct PF_SliderDef {
    int32_t value;
    char value_text[32];
    char description[32];
    int32_t valid_min, valid_max;
    int32_t slider_min, slider_max;
    int32_t default_value;
} PF_SliderDef;

typedef struct PF_FloatSliderDef {
    double value;
    float default_value;
    float valid_min, valid_max;
    float slider_min, slider_max;
    int16_t precision;
    uint16_t display_flags;
    uint32_t slider_flags;
    float curve_tolerance;
} PF_FloatSliderDef;

typedef struct PF_CheckboxDef {
    int32_t value;
    int32_t default_value;
    const char* label; // text beside the box
} PF_CheckboxDef;

typedef struct PF_PopupDef {
    int32_t value; // 1-based
    int32_t num_choices;
    int32_t default_value;
    const char* choices; // entries separated by '|'
} PF_PopupDef;

typedef union PF_ParamValue {
    PF_LayerDef layer;
    PF_SliderDef slider;
    PF_FloatSliderDef fslider;
    PF_CheckboxDef checkbox;
    PF_PopupDef popup;
} PF_ParamValue;

typedef struct PF_ParamDef {
    int32_t id;
    int32_t ui_flags;
    int16_t ui_width;
    int16_t ui_height;
    int32_t param_type;
    char name[32];
    int32_t flags;
    int32_t reserved; // the host's own; plug-ins leave it alone
    PF_ParamValue u;
} PF_ParamDef;

typedef struct PF_CustomUIInfo {
    int32_t reserved;
    int32_t events; // PF_CustomEvents_* mask
    int32_t comp_ui_width, comp_ui_height, comp_ui_alignment;
    int32_t layer_ui_width, layer_ui_height, layer_ui_alignment;
    int32_t preview_ui_width, preview_ui_height;
} PF_CustomUIInfo;

typedef struct PF_Context {
    int32_t w_type; // PF_Window_*
    PF_DrawPort port;
} PF_Context;
typedef PF_Context** PF_ContextH;

typedef struct PF_EventExtra {
    PF_ContextH contextH;
    int32_t e_type; // PF_Event_*
    union {
        PF_Point click;   // PF_Event_DO_CLICK: the click point
        PF_Rect update;   // PF_Event_DRAW: the area to redraw
    } u;
    uint8_t evt_in_flags;   // PF_EI_*
    int32_t evt_out_flags;  // never set by our plug-ins
} PF_EventExtra;

// Services the host offers. Every call that takes a PF_ProgPtr is given
// in_data->effect_ref.
typedef struct PF_HostServices {
    PF_Err (*add_param)(PF_ProgPtr ref, int32_t index, const PF_ParamDef* def);
    PF_Err (*register_ui)(PF_ProgPtr ref, const PF_CustomUIInfo* info);
    PF_Err (*checkout_param)(PF_ProgPtr ref, int32_t index, int32_t time, int32_t time_step,
                             uint32_t time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr ref, PF_ParamDef* param);
    // src_rect null: the whole source.
    PF_Err (*copy)(PF_ProgPtr ref, const PF_EffectWorld* src, PF_EffectWorld* dst,
                   const PF_Rect* src_rect, const PF_Rect* dst_rect);
    // color null: transparent black.
    PF_Err (*fill)(PF_ProgPtr ref, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world);
    PF_Handle (*host_new_handle)(uint64_t size); // null when out of memory
    void* (*host_lock_handle)(PF_Handle handle);
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
    PF_Err (*string_copy)(char* dst, const char* src);
    PF_Err (*get_platform_data)(PF_ProgPtr ref, int32_t which, void* result);
    PF_Err (*get_drawing_context)(PF_ProgPtr ref, PF_DrawPort port, int32_t kind, void* result);
} PF_HostServices;

typedef struct PF_InData {
    const PF_HostServices* services;
    PF_ProgPtr effect_ref;
    int32_t current_time;
    int32_t total_time;
    int32_t local_time_step;
    uint32_t time_scale;
    PF_Handle sequence_data;
} PF_InData;

typedef struct PF_OutData {
    uint32_t my_version;
    uint32_t out_flags;
    int32_t num_params;
    PF_Handle sequence_data;
    int32_t flat_sdata_size;
} PF_OutData;

// The one export of every plug-in.
typedef PF_Err (*PF_EntryPoint)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                PF_ParamDef* params[], PF_LayerDef* output, void* extra);

#ifdef __cplusplus
}
#endif
