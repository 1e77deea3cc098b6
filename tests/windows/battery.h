// The fixed clip and parameter settings that every plug-in renders both on
// Linux and, through the Windows build of our host, under wine; the two
// builds must give the same bytes. Compiled into both programs, so the cases
// and their order are the same by construction.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "frame/host_api.h"
#include "host/image.h"

namespace kes::battery {

struct Rendered {
    std::string label; // what was rendered: settings and time
    Image output;      // with its row padding, which must stay as it was
};

// Renders the clip with the plug-in's default parameters, then with each
// parameter moved on its own to the values worth trying (every popup entry,
// both checkbox states, the ends and a middle of each slider), each from a
// fresh instance over every time of the clip. Returns false, with the reason
// in *error, when a command fails.
bool render_all(PF_EntryPoint entry, std::vector<Rendered>* out, std::string* error);

// The effect-control panel, drawn into a device context of `width` by
// `height` pixels whose every pixel starts as `background` (0x00BBGGRR).
// The text is drawn in the background colour, transparently: what remains
// does not depend on the fonts a system has (the pictures, the speed graph).
struct PanelSetup {
    int32_t width = 400, height = 180;
    uint32_t background = 0xC0C0C0;
    PF_Rect update{}; // set by panel_setup
};

// The setup for a plug-in: its panel's update rectangle, moved off the
// corner so that a position mistaken for another shows.
bool panel_setup(PF_EntryPoint entry, PanelSetup* setup, std::string* error);
// Sends the draw event with `dc` as the drawing surface, after parameter
// setup (the speed graph draws the parameters' defaults).
bool draw_panel(PF_EntryPoint entry, const PanelSetup& setup, void* dc, std::string* error);

// The results as a file: labels, sizes and bytes.
bool write_file(const std::string& path, const std::vector<Rendered>& rendered);
bool read_file(const std::string& path, std::vector<Rendered>* rendered);

} // namespace kes::battery
