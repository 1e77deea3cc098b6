#include "effects/echo/echo_blend.h"

#include <math.h>

#include "effects/echo/echo_blend_rows.h"

namespace {

uint8_t clamp_byte(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The kernels below are loops over bytes in vector code: plain loops where
// the compiler vectorises them (this file is built with the vectoriser on),
// the faded ones written out for each instruction set where it does not
// (echo_blend_rows.h). Every version gives exactly the bytes of
// echo_blend_bytes_ref, which the tests check on every pair of bytes.

// o <- (o + s) / 2, in 8-bit lanes: the common bits plus half the others.
void average_row(uint8_t* __restrict o, const uint8_t* __restrict s, size_t n, const EchoKernelArgs&)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>((o[i] & s[i]) + ((o[i] ^ s[i]) >> 1));
}

void faded_average_plain(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = echo_faded_average_byte(o[i], s[i], a);
}

void faded_lighten_plain(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = echo_faded_lighten_byte(o[i], s[i], a);
}


// The same for k >= 256: |s - o| < k, so floor((s - o) / k) is -1 exactly
// when s < o.
void faded_average_far_row(uint8_t* __restrict o, const uint8_t* __restrict s, size_t n, const EchoKernelArgs&)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>(o[i] - (s[i] < o[i]));
}

// Lightness without fade: w = 1, so v = s.
void lighten_row(uint8_t* __restrict o, const uint8_t* __restrict s, size_t n, const EchoKernelArgs&)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = o[i] > s[i] ? o[i] : s[i];
}

// The same in single precision, for weights no 16-bit multiplier matches.
// s * w is exact in double precision (8 by 24 bits), so rounding it to single
// precision is the single-precision product.
void faded_lighten_float_row(uint8_t* __restrict o, const uint8_t* __restrict s, size_t n,
                             const EchoKernelArgs& a)
{
    const float w = a.w;
    for (size_t i = 0; i < n; ++i) {
        int32_t v = static_cast<int32_t>(static_cast<float>(s[i]) * w);
        o[i] = static_cast<uint8_t>(o[i] > v ? o[i] : v);
    }
}

// Looks for m and shift with ((s * m) >> 16) >> shift equal to the rule's
// trunc(v) for every s: each s bounds m to an interval, and any m in all of
// them will do. Works at the finest scale m fits 16 bits at.
bool fixed_point_weight(float w, uint16_t* multiplier, uint16_t* shift)
{
    int sh = 16;
    while (sh < 31 && ldexp(static_cast<double>(w), sh + 1) < 65536.0)
        ++sh;
    int64_t lo = 0, hi = 65535;
    for (int64_t s = 1; s <= 255; ++s) {
        uint8_t o = 0, byte = static_cast<uint8_t>(s);
        EchoBlend rule = {ECHO_LIGHTNESS, true, 1, w};
        echo_blend_bytes_ref(&o, &byte, 1, rule); // o = trunc(v), as v >= 0
        int64_t v = o;
        int64_t at_least = ((v << sh) + s - 1) / s;
        int64_t at_most = (((v + 1) << sh) - 1) / s;
        lo = lo > at_least ? lo : at_least;
        hi = hi < at_most ? hi : at_most;
    }
    if (lo > hi)
        return false;
    *multiplier = static_cast<uint16_t>(lo);
    *shift = static_cast<uint16_t>(sh - 16);
    return true;
}

} // namespace

void echo_blend_bytes_ref(uint8_t* o, const uint8_t* s, size_t n, const EchoBlend& b)
{
    for (size_t i = 0; i < n; ++i) {
        if (b.method == ECHO_AVERAGE && !b.fade) {
            o[i] = clamp_byte((o[i] + s[i]) / 2);
        } else if (b.method == ECHO_AVERAGE) {
            if (b.k > 1)
                o[i] = clamp_byte((o[i] * (b.k - 1) + s[i]) / b.k);
        } else {
            float v = static_cast<float>(s[i] * static_cast<double>(b.w));
            if (!(o[i] > v))
                o[i] = clamp_byte(static_cast<int64_t>(v));
        }
    }
}

namespace {

// A level's faded kernels: the widest the level allows.
EchoVectorKernels vector_kernels(KesCpuLevel level)
{
    if (level >= KES_CPU_AVX2) {
        const EchoVectorKernels k = echo_kernels_avx2();
        if (k.faded_average)
            return k;
    }
#if KES_CPU_X86
    if (level >= KES_CPU_SSE2)
        return {EchoRows<KesBytes128>::faded_average, EchoRows<KesBytes128>::faded_lighten};
#endif
    return {faded_average_plain, faded_lighten_plain};
}

} // namespace

EchoKernel echo_kernel_for(const EchoBlend& b, KesCpuLevel cpu)
{
    EchoKernel kernel = {};
    EchoKernelArgs& a = kernel.args;
    if (b.method == ECHO_AVERAGE && !b.fade) {
        kernel.row = average_row;
    } else if (b.method == ECHO_AVERAGE) {
        if (b.k <= 1) {
            kernel.row = nullptr; // the frame at distance 1 is weighed against nothing newer
        } else if (b.k <= 255) {
            const int32_t k = static_cast<int32_t>(b.k);
            int32_t p = 0;
            while ((2 << p) < k)
                ++p; // 2^p < k <= 2^(p + 1)
            kernel.row = vector_kernels(cpu).faded_average;
            a.multiplier = static_cast<uint16_t>(((int64_t{1} << (16 + p)) + k - 1) / k);
            a.shift = static_cast<uint16_t>(p);
            a.offset_k = static_cast<uint16_t>((255 + k - 1) / k);
            a.offset = static_cast<uint16_t>(a.offset_k * k);
        } else {
            kernel.row = faded_average_far_row;
        }
    } else if (b.w == 1.0f) {
        kernel.row = lighten_row;
    } else if (b.w > 0.0f) {
        a.w = b.w;
        kernel.row = fixed_point_weight(b.w, &a.multiplier, &a.shift)
                         ? vector_kernels(cpu).faded_lighten
                         : faded_lighten_float_row;
    } else {
        kernel.row = nullptr; // every v is 0: no byte can rise
    }
    return kernel;
}
