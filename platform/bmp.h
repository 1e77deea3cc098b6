// Decoding the bitmaps that plug-ins carry as resources: Windows BMP files,
// uncompressed, 1, 4, 8 or 24 bits per pixel, rows bottom-up or top-down.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/gdi_objects.h"

#if !defined(_WIN32)
// A new bitmap object with the file's pixels as 24-bit colour, or null when
// the data is not such a file (or memory is short). It is counted as alive
// like any bitmap and freed with DeleteObject.
KesBitmap* kes_bitmap_from_bmp(const uint8_t* data, size_t size);
#endif
