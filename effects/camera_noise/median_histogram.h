// The median of large windows on 4-byte pixels, the three filtered bytes
// together, in constant time per pixel whatever the window's size, with
// vector instructions. Gives the same bytes as median_plane on each byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/cpu_level.h"

// The largest half-width: a column of a window holds at most 127 samples,
// so its counts and the difference of two columns' counts fit a byte.
enum { MEDIAN_HISTOGRAM_MAX_HALF = 63 };

// Whether median_histogram_pixels filters windows of this half (0 to
// MEDIAN_HISTOGRAM_MAX_HALF) at this level: not at KES_CPU_PLAIN.
bool median_histogram_available(int32_t half, KesCpuLevel level);

// Bytes of working memory median_histogram_pixels needs.
size_t median_histogram_work_bytes(int32_t width, int32_t height, int32_t half);

// For every pixel of the width x height image at `src` (rows `src_stride`
// bytes apart, 4 bytes a pixel): bytes 0, 1 and 2 of the pixel at dst
// become the medians of those bytes over the window of side 2 * half + 1
// centred on it, clipped to the image (with an even number of samples the
// mean of the two middle ones, rounded down); byte 3 is the source pixel's.
// `dst` must not overlap `src`. `work` holds median_histogram_work_bytes
// bytes of any content, 16-byte aligned. Only where
// median_histogram_available(half, level).
void median_histogram_pixels(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                             int32_t width, int32_t height, int32_t half, void* work, KesCpuLevel level);
