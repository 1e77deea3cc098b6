// Picks the large-window median's version; holds its SSE2 one.
#include "effects/camera_noise/median_histogram.h"

#if KES_CPU_X86
#include <emmintrin.h>
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "effects/camera_noise/median_histogram_rows.h"

// The AVX2 version (median_histogram_avx2.cpp); false where the build has none.
bool median_histogram_avx2(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                           int32_t width, int32_t height, int32_t half, void* work);

namespace {

struct Sse2Ops {
    struct Counts {
        __m128i lo, hi;
    };
    static Counts zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
    static Counts widen(__m128i v)
    {
        return {_mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8), _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8)};
    }
    static Counts add(Counts a, Counts b) { return {_mm_add_epi16(a.lo, b.lo), _mm_add_epi16(a.hi, b.hi)}; }
    static Counts sub(Counts a, Counts b) { return {_mm_sub_epi16(a.lo, b.lo), _mm_sub_epi16(a.hi, b.hi)}; }
    static Counts load(const int16_t* p)
    {
        return {_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_load_si128(reinterpret_cast<const __m128i*>(p + 8))};
    }
    static void store(int16_t* p, Counts c)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), c.lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), c.hi);
    }
    static unsigned at_most(Counts c, int32_t r)
    {
        const __m128i rv = _mm_set1_epi16(static_cast<short>(r));
        const __m128i above = _mm_packs_epi16(_mm_cmpgt_epi16(c.lo, rv), _mm_cmpgt_epi16(c.hi, rv));
        return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(above))));
    }
};

} // namespace

bool median_histogram_available(int32_t half, KesCpuLevel level)
{
    return level != KES_CPU_PLAIN && half >= 0 && half <= MEDIAN_HISTOGRAM_MAX_HALF;
}

size_t median_histogram_work_bytes(int32_t width, int32_t, int32_t half)
{
    return tile_bytes(static_cast<int32_t>(std::min<int64_t>(width, int64_t{kHistogramTile} + 2 * int64_t{half})));
}

void median_histogram_pixels(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                             int32_t width, int32_t height, int32_t half, void* work, KesCpuLevel level)
{
    if (width <= 0 || height <= 0)
        return;
    if (level >= KES_CPU_AVX2 && median_histogram_avx2(src, src_stride, dst, dst_stride, width, height, half, work))
        return;
    histogram_median<Sse2Ops>(src, src_stride, dst, dst_stride, width, height, half, work);
}

#else

bool median_histogram_available(int32_t, KesCpuLevel)
{
    return false;
}

size_t median_histogram_work_bytes(int32_t, int32_t, int32_t)
{
    return 0;
}

void median_histogram_pixels(const uint8_t*, ptrdiff_t, uint8_t*, ptrdiff_t, int32_t, int32_t, int32_t, void*,
                             KesCpuLevel)
{
}

#endif
