// The cross-fade written the plain way, one byte at a time, as the fast
// kernel must match it: o = a * w + b * (1 - w) in double precision with w
// in single precision, truncated toward zero, then clamped to 0..255.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline void blend_rows_reference(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b,
                                 ptrdiff_t b_stride, uint8_t* out, ptrdiff_t out_stride,
                                 int32_t width, int32_t height, float w)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t i = 0; i < 4 * width; ++i) {
            const double o = a[y * a_stride + i] * static_cast<double>(w) +
                             b[y * b_stride + i] * (1.0 - static_cast<double>(w));
            const long long v = static_cast<long long>(o);
            out[y * out_stride + i] = static_cast<uint8_t>(v >= 255 ? 255 : v <= 0 ? 0 : v);
        }
}
