// The plug-in's single export and its fixed command table.
#include "frame/handlers.h"

namespace {

typedef PF_Err (*TableEntry)(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*);

PF_Err nothing(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*)
{
    return PF_Err_NONE;
}

// Adapts a handler of the common four-argument signature to the table.
template <KesHandler handler>
PF_Err without_extra(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output, void*)
{
    return handler(in_data, out_data, params, output);
}

const TableEntry command_table[PF_Cmd_COUNT] = {
    without_extra<frame_about>,             // 0
    without_extra<frame_global_setup>,      // 1
    nothing,                                // 2
    nothing,                                // 3 global setdown: nothing to release
    without_extra<effect_params_setup>,     // 4
    without_extra<effect_sequence_setup>,   // 5
    without_extra<effect_sequence_resetup>, // 6
    without_extra<effect_sequence_release>, // 7 flatten
    without_extra<effect_sequence_release>, // 8 setdown
    nothing,                                // 9
    nothing,                                // 10
    without_extra<effect_render>,           // 11
    nothing,                                // 12
    nothing,                                // 13
    nothing,                                // 14
    frame_event,                            // 15
};

} // namespace

#if defined(_WIN32)
#define KES_ENTRY main
extern "C" __declspec(dllexport)
#else
// Compilers treat a function called main as the program's own and check its
// signature; the plug-in's entry point only shares the name, so it is
// defined under another and given the symbol name `main`.
#define KES_ENTRY kes_entry
extern "C" PF_Err kes_entry(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*)
    __asm__("main");
extern "C" __attribute__((visibility("default")))
#endif
PF_Err KES_ENTRY(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output, void* extra)
{
    // Compared unsigned, so negative selectors are out of range too.
    if (static_cast<uint32_t>(cmd) >= PF_Cmd_COUNT)
        return PF_Err_NONE;
    return command_table[cmd](in_data, out_data, params, output, extra);
}
