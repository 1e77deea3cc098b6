// What the graphics stand-ins share among themselves.
#pragma once

#include "platform/gdi_objects.h"

// A new bitmap of the given size, pixels black, counted as alive; null when
// memory is short.
KesBitmap* kes_gdi_new_bitmap(int32_t width, int32_t height);
