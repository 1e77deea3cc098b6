#include "tools/frei0r/declaration.h"


#include "frame/identity.h"
#include "host/host.h"
#include "resources/declarations.h"
#include "tools/frei0r/param_values.h"

// The plug-in linked into this module answers here. Its definition carries
// the symbol name `main`, as every plug-in's does; the module keeps it to
// itself and exports only frei0r's functions.
extern "C" PF_Err kes_frei0r_plugin_main(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*)
    __asm__("main");

namespace kes_frei0r {

namespace {

using kes::shown_number;

std::string explain(const kes::ParamInfo& p)
{
    const PF_ParamValue& u = p.def.u;
    switch (p.def.param_type) {
    case PF_Param_SLIDER:
        return "0 to 1 onto the whole numbers " + shown_number(u.slider.valid_min) + " to " +
               shown_number(u.slider.valid_max) + " (nearest, halves up); default " +
               shown_number(u.slider.default_value);
    case PF_Param_FLOAT_SLIDER:
        return "0 to 1 onto " + shown_number(u.fslider.valid_min) + " to " + shown_number(u.fslider.valid_max) +
               "; default " + shown_number(u.fslider.default_value);
    case PF_Param_CHECKBOX:
        return std::string("on or off; default ") + (u.checkbox.default_value ? "on" : "off");
    case PF_Param_POPUP: {
        std::string list;
        for (size_t i = 0; i < p.choices.size(); ++i)
            list += (i ? ", " : "") + p.choices[i];
        int d = u.popup.default_value;
        std::string def = d >= 1 && d <= static_cast<int>(p.choices.size()) ? p.choices[d - 1] : shown_number(d);
        return "one of " + list + " (or its number from 1); default " + def;
    }
    }
    return "";
}

Declaration read_declaration()
{
    Declaration d;
    d.name = kes_identity.panel_title;
    // The deliverable's declaration, from the one table kesfx reads too.
    const KesDeclaration* declared = kes_declaration_of(kes_identity.deliverable);
    d.order_free = declared && declared->order_free;
    // Hosts show this; it tells those rendering on several threads (MLT's
    // real_time=-N) whether the renders overlap.
    d.explanation = std::string("The Kestrivale effect ") + kes_identity.display_name + " (" +
                    kes_identity.deliverable + "). " +
                    (d.order_free ? kOrderFreeNote : kOneAtATimeNote);
    kes::Host host(plugin_entry());
    d.ok = host.start() == PF_Err_NONE;
    // The host's version packing: version from bit 19, subversion from bit 15.
    d.major_version = static_cast<int>((host.out_data.my_version >> 19) & 0xF);
    d.minor_version = static_cast<int>((host.out_data.my_version >> 15) & 0xF);
    for (const kes::ParamInfo& info : kes::user_params(host)) {
        Frei0rParam p;
        p.info = info;
        // The host that held these strings is gone; the copies above remain.
        if (info.def.param_type == PF_Param_POPUP)
            p.info.def.u.popup.choices = nullptr;
        if (info.def.param_type == PF_Param_CHECKBOX)
            p.info.def.u.checkbox.label = nullptr;
        p.type = frei0r_type(info);
        p.name = kes::shown_name(info);
        p.explanation = explain(info);
        d.params.push_back(p);
    }
    host.finish();
    return d;
}

} // namespace

PF_EntryPoint plugin_entry()
{
    return kes_frei0r_plugin_main;
}

const Declaration& declaration()
{
    static const Declaration d = read_declaration();
    return d;
}

} // namespace kes_frei0r
