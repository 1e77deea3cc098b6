// An 8-bit ARGB image as pixel code sees it, and the area two images share.
// Header only, so each effect's pixel code can use it without linking more.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct KesImage {
    uint8_t* data; // null: no pixels
    int32_t rowbytes;
    int32_t width;
    int32_t height;
};

inline uint8_t* kes_row(const KesImage& img, int32_t y)
{
    return img.data + static_cast<ptrdiff_t>(y) * img.rowbytes;
}

// The columns and rows that both images have; 0 x 0 when either has no
// pixels. Effects whose input and output differ in size work on this area
// only, so nothing outside either image is read or written.
struct KesArea {
    int32_t width;
    int32_t height;
};

inline KesArea kes_shared_area(const KesImage& a, const KesImage& b)
{
    if (!a.data || !b.data || a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
        return {0, 0};
    return {a.width < b.width ? a.width : b.width, a.height < b.height ? a.height : b.height};
}

// Whether the pixels of `area` in `a` and in `b` may share memory: the
// bytes from the first row's first pixel to the last row's last pixel of
// each meet (rows may run either way). Pixel code that reads neighbours
// of pixels it has already written reads a copy, or holds rows back, when
// the output may be over the input. `area` holds at least one pixel.
inline bool kes_areas_overlap(const KesImage& a, const KesImage& b, KesArea area)
{
    const size_t row = 4 * static_cast<size_t>(area.width);
    const uint8_t* a_last = kes_row(a, area.height - 1);
    const uint8_t* b_last = kes_row(b, area.height - 1);
    const uint8_t* a_lo = a.data < a_last ? a.data : a_last;
    const uint8_t* b_lo = b.data < b_last ? b.data : b_last;
    const uint8_t* a_end = (a.data < a_last ? a_last : a.data) + row;
    const uint8_t* b_end = (b.data < b_last ? b_last : b.data) + row;
    return a_lo < b_end && b_lo < a_end;
}

// Copies the pixels of `area` from `in` to `out`, row by row.
inline void kes_copy_area(const KesImage& in, const KesImage& out, KesArea area)
{
    if (in.data == out.data && in.rowbytes == out.rowbytes)
        return;
    for (int32_t y = 0; y < area.height; ++y)
        memcpy(kes_row(out, y), kes_row(in, y), 4 * static_cast<size_t>(area.width));
}
