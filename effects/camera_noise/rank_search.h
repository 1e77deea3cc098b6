// Finding the bin that holds a given rank among 16 histogram bins: the
// innermost step of the median filter, done at least twice per pixel and
// channel. The plain walk stops at a data-dependent bin, which the
// processor often guesses wrong on noisy images; the SSE2 form compares
// all 16 running sums at once and has no branch.
#pragma once

#include <stdint.h>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KES_RANK_SEARCH_SSE2 1
#include <emmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif
#endif

// Index b of the bin holding rank r (0 = smallest) among bins[0..15], and in
// *below the count of bins[0..b-1]. Needs r < the sum of the bins, and that
// sum below 65536.
inline int rank_bin_plain(const uint16_t* bins, uint32_t r, uint32_t* below)
{
    uint32_t sum = 0;
    int b = 0;
    while (sum + bins[b] <= r)
        sum += bins[b++];
    *below = sum;
    return b;
}

#if KES_RANK_SEARCH_SSE2
inline int rank_bin_sse2(const uint16_t* bins, uint32_t r, uint32_t* below)
{
    // Running sums within each half, then the low half's total added to the
    // high half: sums[i] = bins[0] + ... + bins[i], which fit 16 bits.
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + 8));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
    const __m128i lo_total = _mm_shufflehi_epi16(lo, 0xFF);
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi64(lo_total, lo_total));

    // sums[i] <= r, unsigned: saturating r from sums[i] leaves 0. The sums
    // rise, so the bins with sums[i] <= r are the first b, and b is the
    // number of trailing ones of the mask.
    const __m128i rv = _mm_set1_epi16(static_cast<short>(r));
    const __m128i zero = _mm_setzero_si128();
    const __m128i le_lo = _mm_cmpeq_epi16(_mm_subs_epu16(lo, rv), zero);
    const __m128i le_hi = _mm_cmpeq_epi16(_mm_subs_epu16(hi, rv), zero);
    const unsigned not_le = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(le_lo, le_hi)));
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, not_le);
    const int b = static_cast<int>(index);
#else
    const int b = __builtin_ctz(not_le);
#endif

    alignas(16) uint16_t sums[17];
    sums[0] = 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 1), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 9), hi);
    *below = sums[b];
    return b;
}
#endif

inline int rank_bin(const uint16_t* bins, uint32_t r, uint32_t* below)
{
#if KES_RANK_SEARCH_SSE2
    return rank_bin_sse2(bins, r, below);
#else
    return rank_bin_plain(bins, r, below);
#endif
}
