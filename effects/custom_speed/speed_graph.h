// The speed graph in the effect's panel: speed (red) and source position
// (green) over the whole layer, 200 samples in a gray box.
#pragma once

#include <stdint.h>

#include "platform/windows.h"

// Draws on `dc` in its own coordinates (not the panel's), whatever the
// panel's place: the box covers x 40 to 239 and y 75 to 174. Speed 0 to
// just below 5 spans the box's height, as does position 0 to 200.
void speed_graph_draw(HDC dc, float start, float end, int32_t fix);
