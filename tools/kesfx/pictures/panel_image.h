// An effect's control panel drawn into an image, as `kesfx panel` and the
// demo's contact sheet show it.
#pragma once

#include "host/image.h"
#include "tools/kesfx/plugins/effect_instance.h"

namespace kesfx {

// The panel of `effect` as drawn for one draw event in the effect window,
// its rectangle 30 pixels down from the top; image pixel (x, y) is device
// coordinate (x, y), and the image reaches as far right and down as the
// rectangle or the drawing does. False when the effect has no panel.
bool draw_panel(EffectInstance& effect, kes::Image* out);

} // namespace kesfx
