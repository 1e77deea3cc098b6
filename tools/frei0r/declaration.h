// What the embedded plug-in declares, as frei0r hosts ask for it: read once
// per loaded module by sending it global and parameter setup through our
// host, so names, ranges, defaults and entries have one source, the plug-in.
#pragma once

#include <string>
#include <vector>

#include "frame/host_api.h"
#include "host/param_list.h"

namespace kes_frei0r {

struct Frei0rParam {
    kes::ParamInfo info;     // as declared; the value is the default
    int type = 0;            // F0R_PARAM_*
    std::string name;        // the shown name ("Animate" for a blank-named checkbox)
    std::string explanation; // range, mapping and default
};

// The end of a module's explanation, by whether its deliverable is declared
// order-free.
inline constexpr const char* kOrderFreeNote = "Its instances render at the same time.";
inline constexpr const char* kOneAtATimeNote =
    "Its instances render one at a time: the effect carries state from frame to frame.";

struct Declaration {
    bool ok = false;         // false: the plug-in refused setup; no instance can run
    bool order_free = false; // its deliverable's declaration: instances may render at once
    std::string name;        // the panel title: "Kestrivale Vivazi Verar"
    std::string explanation;
    int major_version = 0, minor_version = 0;
    std::vector<Frei0rParam> params;
};

// The module's declaration, read on first use (thread-safe); it never
// changes afterwards, so the strings may be handed to hosts.
const Declaration& declaration();

// The embedded plug-in's entry point.
PF_EntryPoint plugin_entry();

} // namespace kes_frei0r
