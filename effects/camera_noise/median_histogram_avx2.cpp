// The large-window median's AVX2 version. This file is compiled for AVX2
// and called only where the processor has it.
#include <stddef.h>
#include <stdint.h>

#include "effects/camera_noise/median_histogram.h"
#include "image/cpu_level.h"

#if KES_CPU_BUILDS_AVX2
#include <immintrin.h>
#include <limits.h>
#include <string.h>

#include "effects/camera_noise/median_histogram_rows.h"

namespace {

struct Avx2Ops {
    typedef __m256i Counts;
    static Counts zero() { return _mm256_setzero_si256(); }
    static Counts widen(__m128i v) { return _mm256_cvtepi8_epi16(v); }
    static Counts add(Counts a, Counts b) { return _mm256_add_epi16(a, b); }
    static Counts sub(Counts a, Counts b) { return _mm256_sub_epi16(a, b); }
    static Counts load(const int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(int16_t* p, Counts c) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), c); }
    static unsigned at_most(Counts c, int32_t r)
    {
        const __m256i above = _mm256_cmpgt_epi16(c, _mm256_set1_epi16(static_cast<short>(r)));
        return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(above)))) / 2;
    }
};

} // namespace

bool median_histogram_avx2(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                           int32_t width, int32_t height, int32_t half, void* work)
{
    histogram_median<Avx2Ops>(src, src_stride, dst, dst_stride, width, height, half, work);
    return true;
}
#else
bool median_histogram_avx2(const uint8_t*, ptrdiff_t, uint8_t*, ptrdiff_t, int32_t, int32_t, int32_t, void*)
{
    return false;
}
#endif
