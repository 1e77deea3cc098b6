// The stand-ins' one font: proportional bitmap glyphs in a cell 10 pixels
// high (one blank row, seven rows down to the baseline, two for
// descenders), one blank column between characters. Text of every face and
// size is drawn with it.
#pragma once

#include <stdint.h>

enum {
    KES_FONT_CELL_HEIGHT = 10,
    KES_FONT_GLYPH_TOP = 1, // cell row of a glyph's first row
    KES_FONT_GLYPH_ROWS = 9,
    KES_FONT_SPACING = 1,
};

// The glyph of byte c: its width in pixels, and in *art its rows top-down,
// each `width` characters of '#' (ink) or '.', separated by one blank.
// Bytes without a glyph of their own get an empty box.
int kes_font_glyph(unsigned char c, const char** art);
