#include "effects/emboss/emboss.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "effects/emboss/emboss_shading.h"
#if KES_CPU_X86
#include <emmintrin.h>

#include "effects/emboss/emboss_vector_rows.h"
#endif

namespace {

typedef EmbossShading Shading;

Shading shading_for(const EmbossSettings& settings)
{
    Shading sh;
    if (settings.method == EMBOSS_BUMP) {
        sh.lt = settings.light / 40;
        sh.am = settings.ambient / 50;
    } else {
        sh.lt = settings.light;
        sh.am = settings.ambient / 2;
    }
    sh.k = settings.sensitivity == 0 ? 0.01 : static_cast<double>(settings.sensitivity);
    // The light comes from 1.570796 rad, computed at run time like the rest.
    volatile double angle = 1.570796;
    sh.s = 0.5 * sin(angle);
    sh.c = 0.5 * cos(angle);
    return sh;
}

// The shade as the rules write it, each quotient divided where it is used:
// the plain level, and what the vector levels are held to.
double shade(const Shading& sh, int c, int r, int d)
{
    return emboss_shade(sh, c / sh.k, r / sh.k, d / sh.k);
}

int sum_rgb(const uint8_t* p)
{
    return p[1] + p[2] + p[3];
}

// Shades one output row from input rows y and y + 1, columns 0 .. w - 2.
void shade_row(const Shading& sh, int32_t method, const uint8_t* row, const uint8_t* below,
               uint8_t* out, int32_t w)
{
    for (int32_t x = 0; x + 1 < w; ++x) {
        const uint8_t* p = row + 4 * x;
        const uint8_t* r = p + 4;
        const uint8_t* d = below + 4 * x;
        uint8_t* o = out + 4 * x;
        switch (method) {
        case EMBOSS_GREY: {
            uint8_t v = emboss_byte(shade(sh, sum_rgb(p), sum_rgb(r), sum_rgb(d)));
            o[1] = o[2] = o[3] = v;
            break;
        }
        case EMBOSS_PER_CHANNEL:
            for (int ch = 1; ch <= 3; ++ch)
                o[ch] = emboss_byte(shade(sh, p[ch], r[ch], d[ch]));
            break;
        case EMBOSS_BUMP: {
            double i = shade(sh, sum_rgb(p), sum_rgb(r), sum_rgb(d)) * 0.3333333333333333;
            for (int ch = 1; ch <= 3; ++ch)
                o[ch] = emboss_byte(p[ch] * i);
            break;
        }
        default:
            return;
        }
    }
}

#if KES_CPU_X86
struct Sse2Doubles {
    typedef __m128d V;
    enum { kLanes = 2 };
    static V set1(double v) { return _mm_set1_pd(v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V cmpeq(V a, V b) { return _mm_cmpeq_pd(a, b); }
    static V select(V mask, V yes, V no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
    static V from_i32(__m128i v) { return _mm_cvtepi32_pd(v); }
    static __m128i to_i32(V v) { return _mm_cvttpd_epi32(v); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static __m128i load_pixels(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store_pixels(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static __m128i sums(__m128i px)
    {
        const __m128i low = _mm_set1_epi32(0xFF);
        return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(px, 8), low),
                                           _mm_and_si128(_mm_srli_epi32(px, 16), low)),
                             _mm_srli_epi32(px, 24));
    }
    static __m128i grey_pixels(__m128i px, __m128i grey)
    {
        const __m128i spread =
            _mm_or_si128(_mm_slli_epi32(grey, 8), _mm_or_si128(_mm_slli_epi32(grey, 16), _mm_slli_epi32(grey, 24)));
        return _mm_or_si128(_mm_and_si128(px, _mm_set1_epi32(0xFF)), spread);
    }
    static V lookup(const double* table, const int32_t* at) { return _mm_set_pd(table[at[1]], table[at[0]]); }
};
#endif

// Columns per strip: a strip's quotients (two rows of three planes, 57 KiB)
// stay on the stack and in a fast cache, and its rows are long enough runs
// of memory to be fetched ahead.
const int32_t kStrip = 1024;
// Doubles from one plane of quotients to the next: more than a strip, and
// such that the planes the kernels store to and those they load from never
// lie within 512 bytes of a multiple of 4 KiB apart (8 * kPlane is 1536
// more than one, three planes 512), or the processor would take loads for
// stores to the same place and wait.
const int32_t kPlane = 1216;
static_assert(kPlane > kStrip && 8 * kPlane % 4096 == 1536, "planes apart as said");

// Shades column strips from top to bottom; a pixel's quotients serve its
// left neighbour and the pixel above too.
void shade_strips(const KesImage& in, const KesImage& out, int32_t w, int32_t h, const Shading& sh, int32_t method,
                  EmbossRowKernel row)
{
    double of[3 * 255 + 1];
    for (int v = 0; v <= 3 * 255; ++v)
        of[v] = v / sh.k;
    const int32_t n = kPlane;
    double planes[2][3 * kPlane];
    for (int32_t x0 = 0; x0 + 1 < w; x0 += kStrip) {
        const int32_t x1 = x0 + kStrip < w - 1 ? x0 + kStrip : w - 1;
        double* u = planes[0];
        double* u_below = planes[1];
        emboss_quotients_plain(of, method, kes_row(in, 0), x0, x1, u, n);
        for (int32_t y = 0; y + 1 < h; ++y) {
            const EmbossRowArgs args = {&sh, method, kes_row(in, y), kes_row(in, y + 1), kes_row(out, y), of, u,
                                        u_below, x0, n};
            row(args, x0, x1);
            double* t = u;
            u = u_below;
            u_below = t;
        }
    }
}

#if KES_CPU_X86
// Whether most colour bytes of a sample of rows (one in 16) have both
// neighbours near enough for the table: true of footage, not of noise or
// hard edges everywhere, where computing every shade is faster.
bool mostly_near(const KesImage& in, int32_t w, int32_t h)
{
    const __m128i up_most = _mm_set1_epi8(EMBOSS_NEAR - 1), down_most = _mm_set1_epi8(EMBOSS_NEAR);
    int64_t near = 0, all = 0;
    for (int32_t y = 0; y + 1 < h; y += 16) {
        const uint8_t* row = kes_row(in, y);
        const uint8_t* below = kes_row(in, y + 1);
        for (int32_t x = 0; x + 4 <= w - 1; x += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x + 4));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * x));
            const __m128i far = _mm_or_si128(
                _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(r, c), up_most), _mm_subs_epu8(_mm_subs_epu8(c, r), down_most)),
                _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(d, c), up_most), _mm_subs_epu8(_mm_subs_epu8(c, d), down_most)));
            near += __builtin_popcount(_mm_movemask_epi8(_mm_cmpeq_epi8(far, _mm_setzero_si128())) & 0xEEEE);
            all += 12;
        }
    }
    return near >= all * 9 / 10;
}
#else
bool mostly_near(const KesImage&, int32_t, int32_t)
{
    return false;
}
#endif

// The per-channel method row by row through the table (on the stack:
// the render allocates nothing).
void shade_ray_rows(const KesImage& in, const KesImage& out, int32_t w, int32_t h, const Shading& sh,
                    const EmbossKernels& k)
{
    double of[256];
    for (int v = 0; v < 256; ++v)
        of[v] = v / sh.k;
    alignas(16) uint8_t table[EMBOSS_TABLE_BYTES];
    k.ray_table(sh, of, table);
    for (int32_t y = 0; y + 1 < h; ++y)
        k.ray_row(sh, of, table, kes_row(in, y), kes_row(in, y + 1), kes_row(out, y), w - 1);
}

#if KES_CPU_X86
void row_sse2(const EmbossRowArgs& a, int32_t x0, int32_t x1)
{
    EmbossVector<Sse2Doubles>::row(a, x0, x1);
}

const EmbossKernels kSse2 = {row_sse2, EmbossVector<Sse2Doubles>::ray_table, EmbossVector<Sse2Doubles>::ray_row};
#endif

} // namespace

void emboss_render(const KesImage& in, const KesImage& out, const EmbossSettings& settings, KesCpuLevel level)
{
    const KesArea area = kes_shared_area(in, out);
    const int32_t w = area.width;
    const int32_t h = area.height;
    const int32_t method = settings.method;
    // The vector kernels write whole pixels (alpha from the input), so apart
    // from an output over the input only the last column and row are copied.
    const bool whole_pixels = level > KES_CPU_PLAIN && w >= 2 && h >= 2 && !kes_areas_overlap(in, out, area);
    if (!whole_pixels)
        kes_copy_area(in, out, area);
    if (w < 2 || h < 2 || (method != EMBOSS_GREY && method != EMBOSS_PER_CHANNEL && method != EMBOSS_BUMP)) {
        if (whole_pixels)
            kes_copy_area(in, out, area);
        return;
    }
    if (whole_pixels) {
        for (int32_t y = 0; y + 1 < h; ++y)
            memcpy(kes_row(out, y) + 4 * (w - 1), kes_row(in, y) + 4 * (w - 1), 4);
        memcpy(kes_row(out, h - 1), kes_row(in, h - 1), 4 * static_cast<size_t>(w));
    }

    // Every value read is an input value (the right and lower neighbours are
    // shaded later in the original in-place column order), so shading row by
    // row, or strip by strip, from the input gives the same bytes.
    const Shading sh = shading_for(settings);
    EmbossKernels k = level >= KES_CPU_AVX2 ? emboss_kernels_avx2() : EmbossKernels{};
#if KES_CPU_X86
    if (!k.row && level >= KES_CPU_SSE2)
        k = kSse2;
#endif
    if (k.row && method == EMBOSS_PER_CHANNEL && mostly_near(in, w, h)) {
        shade_ray_rows(in, out, w, h, sh, k);
        return;
    }
    if (k.row) {
        shade_strips(in, out, w, h, sh, method, k.row);
        return;
    }
    for (int32_t y = 0; y + 1 < h; ++y)
        shade_row(sh, method, kes_row(in, y), kes_row(in, y + 1), kes_row(out, y), w);
}
