// Median filter of one 8-bit plane over a square window clipped to the
// plane, in constant time per pixel whatever the window's size.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The largest half-width: the counts of a window's histogram stay below 2^16.
enum { MEDIAN_MAX_HALF = 127 };

// Bytes of working memory median_plane needs for these arguments.
size_t median_work_bytes(int32_t width, int32_t height, int32_t half);

// For every pixel of the width x height plane at `src` (rows `src_stride`
// bytes apart), the median of the samples in the window of side
// 2 * half + 1 centred on it (half from 0 to MEDIAN_MAX_HALF; others are
// taken as the nearest), clipped to the plane: with an odd number of
// samples the middle one, with an even number the mean of the two middle
// ones, rounded down. Results go to dst + y * dst_stride + x * dst_step.
// `work` holds median_work_bytes(width, height, half) bytes, any content, 16-byte aligned.
void median_plane(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                  ptrdiff_t dst_step, int32_t width, int32_t height, int32_t half, void* work);
