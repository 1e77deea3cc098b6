// What distinguishes one deliverable from another. The build generates one
// definition of kes_identity per deliverable from its declaration in
// resources/plugins.cmake; nothing else in the frame hard-codes these values.
#pragma once

#include <stdint.h>

struct KesIdentity {
    const char* deliverable;   // "KesRelief"; the shipped file is this plus ".AEX"
    const char* display_name;  // name in the host's effect menu
    const char* match_name;    // name projects refer to the effect by
    const char* panel_title;   // first line of the effect-control panel
    int32_t icon_offset;       // manual icon distance from the panel's left edge
    int32_t click_limit;       // clicks at v >= this are ignored; 0: no limit
    int16_t info_ui_height;    // height of the "Information" panel
};

extern const KesIdentity kes_identity;
