// Emboss's AVX2 kernels: four doubles at a time. This file is compiled for
// AVX2 and called only where the processor has it.
#include "effects/emboss/emboss_shading.h"
#include "image/cpu_level.h"

#if KES_CPU_BUILDS_AVX2
#include <immintrin.h>
#include <string.h>

#include <algorithm>

#include "effects/emboss/emboss_vector_rows.h"

namespace {

struct Avx2Doubles {
    typedef __m256d V;
    enum { kLanes = 4 };
    static V set1(double v) { return _mm256_set1_pd(v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V cmpeq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static V select(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }
    static V from_i32(__m128i v) { return _mm256_cvtepi32_pd(v); }
    static __m128i to_i32(V v) { return _mm256_cvttpd_epi32(v); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static __m128i load_pixels(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store_pixels(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i sums(__m128i px)
    {
        const __m128i pairs = _mm_maddubs_epi16(px, _mm_set1_epi32(0x01010100));
        return _mm_madd_epi16(pairs, _mm_set1_epi16(1));
    }
    static __m128i grey_pixels(__m128i px, __m128i grey)
    {
        const __m128i spread = _mm_shuffle_epi8(grey, _mm_set_epi8(12, 12, 12, -1, 8, 8, 8, -1, 4, 4, 4, -1, 0, 0, 0, -1));
        return _mm_or_si128(_mm_and_si128(px, _mm_set1_epi32(0xFF)), spread);
    }
    static V lookup(const double* table, const int32_t* at)
    {
        return _mm256_set_pd(table[at[3]], table[at[2]], table[at[1]], table[at[0]]);
    }
};

void row_avx2(const EmbossRowArgs& a, int32_t x0, int32_t x1)
{
    EmbossVector<Avx2Doubles>::row(a, x0, x1);
}

} // namespace

EmbossKernels emboss_kernels_avx2()
{
    return {row_avx2, EmbossVector<Avx2Doubles>::ray_table, EmbossVector<Avx2Doubles>::ray_row};
}

#else
EmbossKernels emboss_kernels_avx2()
{
    return {nullptr, nullptr, nullptr};
}

#endif
