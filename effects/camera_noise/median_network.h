// The median of small windows (sides 3 to 2 * MEDIAN_NETWORK_MAX_HALF + 1)
// with sorting networks in vector registers, straight on 4-byte pixels, for
// the pixels whose window lies wholly inside the image. Gives the same bytes
// as any other exact median of those windows; the clipped windows of the
// border are left to the caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/cpu_level.h"

// The networks' limits, here only: make_median_networks.py reads them and
// writes median_networks.h for them, and everything else follows from them.
// Larger windows are faster with the sliding histogram (median_histogram.h).
enum { MEDIAN_NETWORK_MAX_HALF = 4 };
// The largest half whose clipped windows at the border have networks too.
enum { MEDIAN_NETWORK_BORDER_MAX_HALF = 3 };

// Bytes of a row a kernel handles at a time: the sorted columns of such a
// strip, and of the windows' reach on either side, stay in the first-level
// cache.
enum { MEDIAN_NETWORK_STRIP = 1024 };

// One output row: bytes 0, 1 and 2 of each pixel x with half <= x < width -
// half become the medians of those bytes over the window of side
// 2 * half + 1 around it, whose rows are rows[0 .. 2 * half] (rows[half]
// the pixel's own row); byte 3 is the pixel's own. Other pixels of `out`
// are not written. `work` holds MEDIAN_NETWORK_WORK_BYTES bytes: the
// sorted columns of a strip, one row of them for each row of the largest
// window, and 4 bytes a pixel of its reach on either side.
typedef void (*MedianNetworkRow)(const uint8_t* const* rows, uint8_t* out, int32_t width, uint8_t* work);
enum {
    MEDIAN_NETWORK_WORK_BYTES =
        (2 * MEDIAN_NETWORK_MAX_HALF + 1) * (MEDIAN_NETWORK_STRIP + 2 * 4 * MEDIAN_NETWORK_MAX_HALF)
};

// A row of the border (the first or last `half`): as MedianNetworkRow, but
// the windows hold only `count` rows, rows[0 .. count - 1] (from half + 1
// to 2 * half), and `own` is the row of the output pixels.
typedef void (*MedianNetworkClippedRow)(const uint8_t* const* rows, int count, const uint8_t* own, uint8_t* out,
                                        int32_t width, uint8_t* work);

// A side's two row kernels (either may be null).
struct MedianNetworkKernels {
    MedianNetworkRow row;
    MedianNetworkClippedRow clipped_row;
};

// One pixel of the border, in plain code: bytes 0, 1 and 2 of `out` become
// the medians of the window of columns x0 .. x1 of rows[0 .. count - 1]
// (both from half + 1 to 2 * half + 1, half at most
// MEDIAN_NETWORK_BORDER_MAX_HALF): the middle value, or the mean of the two
// middle values rounded down. Byte 3 is own[3].
void median_network_pixel(const uint8_t* const* rows, int count, int32_t x0, int32_t x1, const uint8_t* own,
                          uint8_t* out);

// The kernels for this half (1 to MEDIAN_NETWORK_MAX_HALF), row width (more
// than 2 * half) and level; none at KES_CPU_PLAIN, where the sliding
// histogram is faster than networks on single bytes. Without a kernel for
// the border rows, the caller does them pixel by pixel.
MedianNetworkKernels median_network_kernels(int32_t half, int32_t width, KesCpuLevel level);
