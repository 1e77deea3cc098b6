// Echo's faded blends on runs of bytes, written once for any vector of
// bytes worked on in 16-bit lanes. Each instruction set's file instantiates
// EchoRows with Ops of its own anonymous namespace, so every copy is that
// file's, compiled for its instructions; the byte rules below are static
// for the same reason.
//
// Ops: a vector of bytes of image/byte_vectors.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "effects/echo/echo_blend.h"
#include "image/byte_vectors.h"

// o <- (o * (k - 1) + s) / k for 2 <= k <= 255, which is
// o + floor((s - o) / k) = o + (s - o + c * k) / k - c for any whole c. With
// c * k the first multiple of k from 255 up, the numerator is non-negative
// and below 2^10, and a 16-bit multiply by m = ceil(2^(16 + p) / k), with
// 2^p < k <= 2^(p + 1), divides it exactly: the error stays below 2^(-6 - p),
// less than 1 / k.
static inline uint8_t echo_faded_average_byte(uint8_t o, uint8_t s, const EchoKernelArgs& a)
{
    uint32_t num = s + a.offset - o;
    uint32_t q = ((num * a.multiplier) >> 16) >> a.shift;
    return static_cast<uint8_t>(o + q - a.offset_k);
}

// Lightness with fade: for an integer o and v >= 0, "o > v" is
// "o > floor(v)", so the rule is o <- max(o, trunc(v)). Here trunc(v) comes
// from a 16-bit fixed-point weight that echo_kernel_for has checked gives
// the same value as the rule for every s.
static inline uint8_t echo_faded_lighten_byte(uint8_t o, uint8_t s, const EchoKernelArgs& a)
{
    uint32_t v = ((s * static_cast<uint32_t>(a.multiplier)) >> 16) >> a.shift;
    return static_cast<uint8_t>(o > v ? o : v);
}

#if KES_CPU_X86
// The compiler does not keep these in 16-bit lanes by itself, so they are
// written out: whole vectors, then the rest of the run byte by byte.
template <class Ops>
struct EchoRows {
    typedef typename Ops::V V;

    static void faded_average(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a)
    {
        const V zero = Ops::zero();
        const V m = Ops::set1_16(a.multiplier);
        const V ck = Ops::set1_16(a.offset);
        const V c = Ops::set1_16(a.offset_k);
        const __m128i p = _mm_cvtsi32_si128(a.shift);
        size_t i = 0;
        for (; i + Ops::kBytes <= n; i += Ops::kBytes) {
            const V ov = Ops::load(o + i);
            const V sv = Ops::load(s + i);
            V half[2];
            for (int h = 0; h < 2; ++h) {
                const V o16 = h ? Ops::unpackhi_8(ov, zero) : Ops::unpacklo_8(ov, zero);
                const V s16 = h ? Ops::unpackhi_8(sv, zero) : Ops::unpacklo_8(sv, zero);
                const V num = Ops::sub_16(Ops::add_16(s16, ck), o16);
                const V q = Ops::srl_16(Ops::mulhi_u16(num, m), p);
                half[h] = Ops::sub_16(Ops::add_16(o16, q), c);
            }
            Ops::store(o + i, Ops::packus_16(half[0], half[1]));
        }
        for (; i < n; ++i)
            o[i] = echo_faded_average_byte(o[i], s[i], a);
    }

    static void faded_lighten(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a)
    {
        const V zero = Ops::zero();
        const V m = Ops::set1_16(a.multiplier);
        const __m128i shift = _mm_cvtsi32_si128(a.shift);
        size_t i = 0;
        for (; i + Ops::kBytes <= n; i += Ops::kBytes) {
            const V sv = Ops::load(s + i);
            const V lo = Ops::srl_16(Ops::mulhi_u16(Ops::unpacklo_8(sv, zero), m), shift);
            const V hi = Ops::srl_16(Ops::mulhi_u16(Ops::unpackhi_8(sv, zero), m), shift);
            Ops::store(o + i, Ops::max_u8(Ops::load(o + i), Ops::packus_16(lo, hi)));
        }
        for (; i < n; ++i)
            o[i] = echo_faded_lighten_byte(o[i], s[i], a);
    }
};
#endif

// A level's vector kernels; null where the build has none.
struct EchoVectorKernels {
    void (*faded_average)(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a);
    void (*faded_lighten)(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a);
};

// The AVX2 kernels (echo_blend_avx2.cpp).
EchoVectorKernels echo_kernels_avx2();
