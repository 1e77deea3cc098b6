#include "tools/kesfx/media/pixel_rows.h"

#include <string.h>

#if KES_CPU_X86
#include <immintrin.h>
#define KES_AVX2 __attribute__((target("avx2")))
#endif

namespace kesfx {

namespace {

// --- plain: one pixel at a time, the reference for the others ------------

void from_packed_plain(uint8_t* d, const uint8_t* s, size_t n, const PackedLayout& l)
{
    for (size_t x = 0; x < n; ++x, d += 4, s += l.bytes) {
        d[0] = l.a < 0 ? 255 : s[l.a];
        d[1] = s[l.r];
        d[2] = s[l.g];
        d[3] = s[l.b];
    }
}

void to_packed_plain(uint8_t* d, const uint8_t* s, size_t n, const PackedLayout& l)
{
    for (size_t x = 0; x < n; ++x, d += l.bytes, s += 4) {
        // The whole pixel is read before any byte is written: in place, a
        // 3-byte pixel lands over the one before and the start of its own.
        const uint8_t a = s[0], r = s[1], g = s[2], b = s[3];
        if (l.a >= 0)
            d[l.a] = a;
        d[l.r] = r;
        d[l.g] = g;
        d[l.b] = b;
    }
}

void opaque_plain(uint8_t* p, size_t n)
{
    for (size_t x = 0; x < n; ++x)
        p[4 * x] = 255;
}

// Which source byte each byte of a 4-byte pixel takes.
struct Select {
    int from[4];
};

Select from_packed_select(const PackedLayout& l)
{
    return {{l.a, l.r, l.g, l.b}};
}

Select to_packed_select(const PackedLayout& l)
{
    Select s;
    s.from[l.a] = 0;
    s.from[l.r] = 1;
    s.from[l.g] = 2;
    s.from[l.b] = 3;
    return s;
}

bool identity(const Select& s)
{
    return s.from[0] == 0 && s.from[1] == 1 && s.from[2] == 2 && s.from[3] == 3;
}

void select_plain(uint8_t* d, const uint8_t* s, size_t n, const Select& sel)
{
    for (size_t x = 0; x < n; ++x, d += 4, s += 4) {
        const uint8_t p[4] = {s[0], s[1], s[2], s[3]};
        for (int j = 0; j < 4; ++j)
            d[j] = p[sel.from[j]];
    }
}

#if KES_CPU_X86

// --- SSE2: bytes moved within each 32-bit pixel by shifts and masks ------

void select_sse2(uint8_t* d, const uint8_t* s, size_t n, const Select& sel)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i down[4], up[4];
    for (int j = 0; j < 4; ++j) {
        down[j] = _mm_cvtsi32_si128(8 * sel.from[j]);
        up[j] = _mm_cvtsi32_si128(8 * j);
    }
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        __m128i out = _mm_setzero_si128();
        for (int j = 0; j < 4; ++j)
            out = _mm_or_si128(out, _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(p, down[j]), low), up[j]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), out);
    }
    select_plain(d + 4 * x, s + 4 * x, n - x, sel);
}

void opaque_sse2(uint8_t* p, size_t n)
{
    const __m128i alpha = _mm_set1_epi32(0xFF);
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 4 * x);
        _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), alpha));
    }
    opaque_plain(p + 4 * x, n - x);
}

// --- AVX2: byte shuffles, four pixels in each 128-bit lane ---------------

// A shuffle of both lanes by the same 16 indices (-1: zero).
KES_AVX2 __m256i lanes(const int8_t (&index)[16])
{
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index));
    return _mm256_broadcastsi128_si256(m);
}

KES_AVX2 void select_avx2(uint8_t* d, const uint8_t* s, size_t n, const Select& sel)
{
    int8_t index[16];
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 4; ++j)
            index[4 * p + j] = static_cast<int8_t>(4 * p + sel.from[j]);
    const __m256i shuffle = lanes(index);
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_shuffle_epi8(v, shuffle));
    }
    select_plain(d + 4 * x, s + 4 * x, n - x, sel);
}

// Three bytes a pixel into four: each lane takes four pixels from 12 bytes
// (a 16-byte load that reaches 4 bytes past them, so the loop stops where
// those would lie past the row).
KES_AVX2 void from_packed3_avx2(uint8_t* d, const uint8_t* s, size_t n, const PackedLayout& l)
{
    int8_t index[16];
    for (int p = 0; p < 4; ++p) {
        index[4 * p] = -1;
        index[4 * p + 1] = static_cast<int8_t>(3 * p + l.r);
        index[4 * p + 2] = static_cast<int8_t>(3 * p + l.g);
        index[4 * p + 3] = static_cast<int8_t>(3 * p + l.b);
    }
    const __m256i shuffle = lanes(index);
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    size_t x = 0;
    for (; x + 10 <= n; x += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x),
                            _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), alpha));
    }
    from_packed_plain(d + 4 * x, s + 3 * x, n - x, l);
}

// Four bytes a pixel into three: each lane gives 12 bytes, stored with a
// 16-byte store whose last 4 bytes the next store (or the plain tail)
// overwrites. In place, every store lands on bytes already read.
KES_AVX2 void to_packed3_avx2(uint8_t* d, const uint8_t* s, size_t n, const PackedLayout& l)
{
    int8_t index[16];
    for (int i = 0; i < 16; ++i)
        index[i] = -1;
    for (int p = 0; p < 4; ++p) {
        index[3 * p + l.r] = static_cast<int8_t>(4 * p + 1);
        index[3 * p + l.g] = static_cast<int8_t>(4 * p + 2);
        index[3 * p + l.b] = static_cast<int8_t>(4 * p + 3);
    }
    const __m256i shuffle = lanes(index);
    size_t x = 0;
    for (; x + 10 <= n; x += 8) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x)), shuffle);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x + 12), _mm256_extracti128_si256(v, 1));
    }
    to_packed_plain(d + 3 * x, s + 4 * x, n - x, l);
}

KES_AVX2 void opaque_avx2(uint8_t* p, size_t n)
{
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(p + 4 * x);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_loadu_si256(at), alpha));
    }
    opaque_plain(p + 4 * x, n - x);
}

#endif

void select_at(uint8_t* d, const uint8_t* s, size_t n, const Select& sel, KesCpuLevel level)
{
    if (identity(sel)) {
        if (d != s)
            memcpy(d, s, 4 * n);
        return;
    }
#if KES_CPU_X86
    if (level >= KES_CPU_AVX2)
        return select_avx2(d, s, n, sel);
    if (level >= KES_CPU_SSE2)
        return select_sse2(d, s, n, sel);
#endif
    (void)level;
    select_plain(d, s, n, sel);
}

} // namespace

void argb_from_packed(uint8_t* dst, const uint8_t* src, size_t width, const PackedLayout& layout, KesCpuLevel level)
{
    if (layout.bytes == 4 && layout.a >= 0)
        return select_at(dst, src, width, from_packed_select(layout), level);
#if KES_CPU_X86
    if (layout.bytes == 3 && level >= KES_CPU_AVX2)
        return from_packed3_avx2(dst, src, width, layout);
#endif
    from_packed_plain(dst, src, width, layout);
}

void packed_from_argb(uint8_t* dst, const uint8_t* src, size_t width, const PackedLayout& layout, KesCpuLevel level)
{
    if (layout.bytes == 4 && layout.a >= 0)
        return select_at(dst, src, width, to_packed_select(layout), level);
#if KES_CPU_X86
    if (layout.bytes == 3 && level >= KES_CPU_AVX2)
        return to_packed3_avx2(dst, src, width, layout);
#endif
    to_packed_plain(dst, src, width, layout);
}

void set_opaque(uint8_t* argb, size_t width, KesCpuLevel level)
{
#if KES_CPU_X86
    if (level >= KES_CPU_AVX2)
        return opaque_avx2(argb, width);
    if (level >= KES_CPU_SSE2)
        return opaque_sse2(argb, width);
#endif
    (void)level;
    opaque_plain(argb, width);
}

} // namespace kesfx
