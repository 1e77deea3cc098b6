// Integer vectors for kernels written once for any vector width (templates
// over these operations): KesBytes128 (SSE2) where KES_CPU_X86, KesBytes256
// where the file is compiled for AVX2 (KES_CPU_BUILDS_AVX2). Lanes of 8, 16
// or 32 bits as each operation's name says; unpacking and packing work
// within each 128-bit half, so that unpacking and then packing back gives
// the bytes in their order at every width.
//
// In an anonymous namespace, so that every file including this has its own
// copy, compiled for that file's instructions: a copy compiled for AVX2 must
// never stand in for the SSE2 file's.
#pragma once

#include <stdint.h>

#include "image/cpu_level.h"

#if KES_CPU_X86
#include <emmintrin.h>
#endif
#if KES_CPU_BUILDS_AVX2
#include <immintrin.h>
#endif

namespace {

#if KES_CPU_X86
struct KesBytes128 {
    typedef __m128i V;
    enum { kBytes = 16 };
    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V zero() { return _mm_setzero_si128(); }
    static V set1_8(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static V set1_16(uint16_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
    static V set1_32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
    static V and_bits(V a, V b) { return _mm_and_si128(a, b); }
    static V andnot_bits(V a, V b) { return _mm_andnot_si128(a, b); } // ~a & b
    static V or_bits(V a, V b) { return _mm_or_si128(a, b); }
    static V xor_bits(V a, V b) { return _mm_xor_si128(a, b); }
    static V unpacklo_8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V unpackhi_8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static V unpacklo_16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V unpackhi_16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V add_8(V a, V b) { return _mm_add_epi8(a, b); }
    static V sub_8(V a, V b) { return _mm_sub_epi8(a, b); }
    static V subs_u8(V a, V b) { return _mm_subs_epu8(a, b); } // saturating at 0
    static uint32_t zero_bytes(V a) // a bit for each byte that is 0
    {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())));
    }
    static V min_u8(V a, V b) { return _mm_min_epu8(a, b); }
    static V max_u8(V a, V b) { return _mm_max_epu8(a, b); }
    static V avg_u8(V a, V b) { return _mm_avg_epu8(a, b); } // rounded up
    static V add_16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub_16(V a, V b) { return _mm_sub_epi16(a, b); }
    template <int n>
    static V slli_16(V a)
    {
        return _mm_slli_epi16(a, n);
    }
    static V mulhi_u16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V madd_16(V a, V b) { return _mm_madd_epi16(a, b); }
    static V srl_16(V a, __m128i count) { return _mm_srl_epi16(a, count); }
    static V add_32(V a, V b) { return _mm_add_epi32(a, b); }
    static V sra_32(V a, __m128i count) { return _mm_sra_epi32(a, count); }
    static V packs_32(V a, V b) { return _mm_packs_epi32(a, b); }
    static V packus_16(V a, V b) { return _mm_packus_epi16(a, b); }
    // Bytes of lo and hi side by side in 16-bit words (lo's low), stored
    // in the order of the bytes: kBytes words.
    static void store_zipped_8(uint16_t* p, V lo, V hi)
    {
        store(reinterpret_cast<uint8_t*>(p), _mm_unpacklo_epi8(lo, hi));
        store(reinterpret_cast<uint8_t*>(p + 8), _mm_unpackhi_epi8(lo, hi));
    }
};
#endif

#if KES_CPU_BUILDS_AVX2
struct KesBytes256 {
    typedef __m256i V;
    enum { kBytes = 32 };
    static V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V zero() { return _mm256_setzero_si256(); }
    static V set1_8(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static V set1_16(uint16_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    static V set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
    static V and_bits(V a, V b) { return _mm256_and_si256(a, b); }
    static V andnot_bits(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V or_bits(V a, V b) { return _mm256_or_si256(a, b); }
    static V xor_bits(V a, V b) { return _mm256_xor_si256(a, b); }
    static V unpacklo_8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V unpackhi_8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V unpacklo_16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V unpackhi_16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V add_8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V sub_8(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V subs_u8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static uint32_t zero_bytes(V a)
    {
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_setzero_si256())));
    }
    static V min_u8(V a, V b) { return _mm256_min_epu8(a, b); }
    static V max_u8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V avg_u8(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V add_16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub_16(V a, V b) { return _mm256_sub_epi16(a, b); }
    template <int n>
    static V slli_16(V a)
    {
        return _mm256_slli_epi16(a, n);
    }
    static V mulhi_u16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V madd_16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V srl_16(V a, __m128i count) { return _mm256_srl_epi16(a, count); }
    static V add_32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sra_32(V a, __m128i count) { return _mm256_sra_epi32(a, count); }
    static V packs_32(V a, V b) { return _mm256_packs_epi32(a, b); }
    static V packus_16(V a, V b) { return _mm256_packus_epi16(a, b); }
    // Unpacking works within each 128-bit half: bytes 0-7 and 16-23 in lo,
    // 8-15 and 24-31 in hi; put back in order.
    static void store_zipped_8(uint16_t* p, V lo, V hi)
    {
        const V first = _mm256_unpacklo_epi8(lo, hi), second = _mm256_unpackhi_epi8(lo, hi);
        store(reinterpret_cast<uint8_t*>(p), _mm256_permute2x128_si256(first, second, 0x20));
        store(reinterpret_cast<uint8_t*>(p + 16), _mm256_permute2x128_si256(first, second, 0x31));
    }
};
#endif

} // namespace
