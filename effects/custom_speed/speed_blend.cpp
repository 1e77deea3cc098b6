#include "effects/custom_speed/speed_blend.h"

#include <algorithm>

namespace {

// One row of n bytes. Written so the compiler vectorises it: no early
// exits, no aliasing, the clamp as selects on the double.
void blend_row(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out,
               ptrdiff_t n, double wa, double wb)
{
    for (ptrdiff_t i = 0; i < n; ++i) {
        double o = a[i] * wa + b[i] * wb;
        // Clamping before the conversion gives the same bytes as truncating
        // and then clamping (o in (-1, 0) truncates to 0 either way), and
        // keeps any weight, NaN too, clear of an undefined conversion.
        o = o > 0.0 ? o : 0.0;
        o = o < 255.0 ? o : 255.0;
        out[i] = static_cast<uint8_t>(static_cast<int32_t>(o));
    }
}

} // namespace

void speed_blend_rows(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride,
                      uint8_t* out, ptrdiff_t out_stride, int32_t width, int32_t y0, int32_t y1,
                      float w)
{
    const double wa = w;
    const double wb = 1.0 - wa;
    for (int32_t y = y0; y < y1; ++y)
        blend_row(a + y * a_stride, b + y * b_stride, out + y * out_stride,
                  4 * static_cast<ptrdiff_t>(width), wa, wb);
}

void speed_blend_frames(const KesFrame& a, const KesFrame& b, const KesImage& out, float w)
{
    const int32_t width = std::min({out.width, a.width, b.width});
    const int32_t height = std::min({out.height, a.height, b.height});
    if (width <= 0 || height <= 0 || !a.data || !b.data || !out.data)
        return;
    speed_blend_rows(a.data, a.rowbytes, b.data, b.rowbytes, out.data, out.rowbytes, width, 0, height, w);
}
