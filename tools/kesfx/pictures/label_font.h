// A small 5x7 bitmap font for the labels of the contact sheet.
#pragma once

#include <stdint.h>

#include <string>

#include "host/image.h"

namespace kesfx {

// Draws `text` (letters shown in capitals; characters without a glyph as
// blanks) with its top-left corner at (x, y), each font pixel `scale` image
// pixels, clipped to the image. Returns the width drawn.
int draw_label(kes::Image& image, int x, int y, const std::string& text, const uint8_t argb[4], int scale = 1);

// The width draw_label would take.
int label_width(const std::string& text, int scale = 1);

const int kLabelHeight = 7;

} // namespace kesfx
