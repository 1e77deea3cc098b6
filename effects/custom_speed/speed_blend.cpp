#include "effects/custom_speed/speed_blend.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "effects/custom_speed/speed_blend_fixed.h"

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

// A byte of the fade depends only on the two source bytes, so for a large
// area it is cheaper to fade all 65536 pairs once, with the same row loop
// (hence the same bytes), and look every byte up: at 1920 x 1080 half the
// time of the loop, which the double conversions keep from gaining much by
// vectorising. The table lives on the stack (64 KiB) for one call.
struct PairTable {
    uint8_t out[256 * 256]; // [a * 256 + b]
};

void build_table(PairTable* t, double wa, double wb)
{
    uint8_t ramp[256], same[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    for (int a = 0; a < 256; ++a) {
        std::fill(same, same + 256, static_cast<uint8_t>(a));
        blend_row(same, ramp, t->out + a * 256, 256, wa, wb);
    }
}

void lookup_row(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out,
                ptrdiff_t n, const PairTable& t)
{
    for (ptrdiff_t i = 0; i < n; ++i)
        out[i] = t.out[a[i] << 8 | b[i]];
}

void fixed_row_plain(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n, const FixedFade& f)
{
    for (ptrdiff_t i = 0; i < n; ++i)
        out[i] = fixed_fade_byte(a[i], b[i], f);
}

FixedFadeRow fixed_row_for(KesCpuLevel level)
{
    if (level >= KES_CPU_AVX2)
        if (FixedFadeRow row = fixed_fade_row_avx2())
            return row;
#if KES_CPU_X86
    if (level >= KES_CPU_SSE2)
        return fixed_fade_row<KesBytes128>;
#endif
    return fixed_row_plain;
}

// Whether `row` with these weights gives every entry of the table, run on
// the table's own layout: row a of the table fades a with every b.
bool gives_table(const PairTable& t, const FixedFade& f, FixedFadeRow row)
{
    uint8_t same[256], ramp[256], got[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<uint8_t>(i);
    for (int a = 0; a < 256; ++a) {
        memset(same, a, sizeof same);
        row(same, ramp, got, 256, f);
        if (memcmp(got, t.out + a * 256, 256) != 0)
            return false;
    }
    return true;
}

// Integer weights for the fade at w, checked on all 65536 byte pairs.
// Where the double-precision fade is exact (w a float with |w| not tiny:
// a * w and b * (1 - w) and their sum need few bits), its byte is
// clamp(b + floor((a - b) * w)): so weights ma = m, mb = 2^s - m and an
// offset r give it when floor((d * m + r) / 2^s) = floor(d * w) for every
// difference d = a - b, which bounds r for each d. The table decides.
bool find_fixed(const PairTable& t, float w, FixedFadeRow row, FixedFade* f)
{
    for (int32_t shift : {15, 14}) {
        const double target = ldexp(static_cast<double>(w), shift);
        for (double m : {floor(target), ceil(target)}) {
            const double mb = ldexp(1.0, shift) - m;
            if (m < -32768 || m > 32767 || mb < -32768 || mb > 32767)
                continue;
            int64_t lo = INT64_MIN, hi = INT64_MAX;
            for (int64_t d = -255; d <= 255; ++d) {
                const int64_t k = static_cast<int64_t>(floor(static_cast<double>(d) * static_cast<double>(w)));
                lo = std::max(lo, (k << shift) - d * static_cast<int64_t>(m));
                hi = std::min(hi, ((k + 1) << shift) - 1 - d * static_cast<int64_t>(m));
            }
            if (lo > hi)
                continue;
            f->ma = static_cast<int16_t>(m);
            f->mb = static_cast<int16_t>(mb);
            f->r = static_cast<int32_t>(lo + (hi - lo) / 2);
            f->shift = shift;
            if (gives_table(t, *f, row))
                return true;
        }
    }
    return false;
}

} // namespace

void speed_blend_rows(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride,
                      uint8_t* out, ptrdiff_t out_stride, int32_t width, int32_t y0, int32_t y1,
                      float w, SpeedKernel kernel, KesCpuLevel level)
{
    const double wa = w;
    const double wb = 1.0 - wa;
    const ptrdiff_t n = 4 * static_cast<ptrdiff_t>(width);
    if (kernel == SPEED_KERNEL_AUTO && n * (y1 - y0) >= kTableFrom)
        kernel = level > KES_CPU_PLAIN ? SPEED_KERNEL_FIXED : SPEED_KERNEL_TABLE;
    if (kernel == SPEED_KERNEL_TABLE || kernel == SPEED_KERNEL_FIXED) {
        PairTable t;
        build_table(&t, wa, wb);
        FixedFade f;
        const FixedFadeRow row = fixed_row_for(level);
        if (kernel == SPEED_KERNEL_FIXED && find_fixed(t, w, row, &f)) {
            for (int32_t y = y0; y < y1; ++y)
                row(a + y * a_stride, b + y * b_stride, out + y * out_stride, n, f);
            return;
        }
        for (int32_t y = y0; y < y1; ++y)
            lookup_row(a + y * a_stride, b + y * b_stride, out + y * out_stride, n, t);
        return;
    }
    for (int32_t y = y0; y < y1; ++y)
        blend_row(a + y * a_stride, b + y * b_stride, out + y * out_stride, n, wa, wb);
}

void speed_blend_frames(const KesImage& a, const KesImage& b, const KesImage& out, float w)
{
    const int32_t width = std::min({out.width, a.width, b.width});
    const int32_t height = std::min({out.height, a.height, b.height});
    if (width <= 0 || height <= 0 || !a.data || !b.data || !out.data)
        return;
    speed_blend_rows(a.data, a.rowbytes, b.data, b.rowbytes, out.data, out.rowbytes, width, 0, height, w);
}
