// The cross-fade in 16-bit fixed point: out = clamp((a * ma + b * mb + r)
// >> shift), for weights that speed_blend.cpp has checked give the bytes of
// the double-precision fade on every pair of bytes; byte by byte and in
// vector registers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "image/byte_vectors.h"
#include "image/cpu_level.h"

struct FixedFade {
    int16_t ma, mb;
    int32_t r;
    int32_t shift;
};

typedef void (*FixedFadeRow)(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n, const FixedFade& f);

// Static: the AVX2 file's copy is compiled for AVX2 and must stay its own.
static inline uint8_t fixed_fade_byte(uint8_t a, uint8_t b, const FixedFade& f)
{
    const int32_t v = (a * f.ma + b * f.mb + f.r) >> f.shift;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

#if KES_CPU_X86
// The fixed-point row written once for any vector of bytes (Ops, of
// image/byte_vectors.h); each instruction set's file instantiates it.
//
// Each byte pair (a, b) side by side in a 32-bit lane, where one
// multiply-add weighs both; then the shift, and packing with saturation
// clamps to 0..255. The rest of a row byte by byte.
template <class Ops>
void fixed_fade_row(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n, const FixedFade& f)
{
    typedef typename Ops::V V;
    const V weights = Ops::set1_32(static_cast<uint16_t>(f.ma) | static_cast<uint32_t>(static_cast<uint16_t>(f.mb)) << 16);
    const V r = Ops::set1_32(static_cast<uint32_t>(f.r));
    const __m128i shift = _mm_cvtsi32_si128(f.shift);
    const V zero = Ops::zero();
    ptrdiff_t i = 0;
    for (; i + Ops::kBytes <= n; i += Ops::kBytes) {
        const V va = Ops::load(a + i), vb = Ops::load(b + i);
        const V a_lo = Ops::unpacklo_8(va, zero), a_hi = Ops::unpackhi_8(va, zero);
        const V b_lo = Ops::unpacklo_8(vb, zero), b_hi = Ops::unpackhi_8(vb, zero);
        // Each in registers of its own (an array of four went through memory).
        auto fade = [&](V pairs) { return Ops::sra_32(Ops::add_32(Ops::madd_16(pairs, weights), r), shift); };
        const V s0 = fade(Ops::unpacklo_16(a_lo, b_lo)), s1 = fade(Ops::unpackhi_16(a_lo, b_lo));
        const V s2 = fade(Ops::unpacklo_16(a_hi, b_hi)), s3 = fade(Ops::unpackhi_16(a_hi, b_hi));
        Ops::store(out + i, Ops::packus_16(Ops::packs_32(s0, s1), Ops::packs_32(s2, s3)));
    }
    for (; i < n; ++i)
        out[i] = fixed_fade_byte(a[i], b[i], f);
}
#endif

// The AVX2 row (speed_blend_avx2.cpp); null where the build has none.
FixedFadeRow fixed_fade_row_avx2();
