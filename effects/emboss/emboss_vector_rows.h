// Emboss's vector kernels, written once for any vector of doubles (D: its
// type V and kLanes; set1, add, sub, mul, div, max, min, cmpeq and a
// bitwise select; conversions from and to kLanes 32-bit integers held in an
// __m128i; loads and stores of doubles and of kLanes pixels; a vector of
// table entries at kLanes indices; the sums of red, green and blue of
// kLanes pixels; pixels of alpha and a grey in bytes 1 to 3). The same
// IEEE operations on the same doubles in the same order as emboss_shade,
// lane by lane, so the bytes are the plain code's. Each instruction set's
// file instantiates it with D of its own anonymous namespace.
//
// Needs emboss_shading.h, <emmintrin.h>, <string.h> and <algorithm>
// included before.

template <class D>
struct EmbossVector {
    typedef typename D::V V;
    enum { L = D::kLanes };

    static V shade(const EmbossShading& sh, V uc, V ur, V ud)
    {
        const V one = D::set1(1.0);
        const V dx = D::sub(ur, uc);
        const V dy = D::sub(ud, uc);
        V den = D::sub(D::add(dx, dy), one);
        den = D::select(D::cmpeq(den, D::set1(0.0)), one, den);
        const V f = D::sub(D::add(D::mul(D::div(dx, den), D::set1(sh.s)), D::mul(D::div(dy, den), D::set1(sh.c))),
                           D::mul(D::div(D::set1(-1.0), den), D::set1(-0.9)));
        const V q = D::mul(f, f);
        return D::add(D::mul(D::mul(q, q), D::set1(sh.lt)), D::set1(sh.am));
    }

    // emboss_byte: max and min return their second operand for NaN, so NaN
    // and everything up to 0 give 0, and 255 and above 255.
    static __m128i bytes(V v)
    {
        V t = D::add(v, D::set1(0.5));
        t = D::min(D::max(t, D::set1(0.0)), D::set1(255.0));
        return D::to_i32(t);
    }

    static __m128i channel(__m128i px, int ch) { return _mm_and_si128(_mm_srli_epi32(px, 8 * ch), _mm_set1_epi32(0xFF)); }

    // Quotients of the kLanes pixels at p, looked up in `of` (value / K for
    // every value up to 765) one by one (a vector gather is slower here):
    // the channel sums' for the grey methods in *sum, else each colour's.
    static void quotients(const double* of, int32_t method, const uint8_t* p, V* sum, V* rgb)
    {
        const __m128i px = D::load_pixels(p);
        alignas(16) int32_t at[3][4];
        if (method == EMBOSS_PER_CHANNEL) {
            _mm_store_si128(reinterpret_cast<__m128i*>(at[0]), channel(px, 1));
            _mm_store_si128(reinterpret_cast<__m128i*>(at[1]), channel(px, 2));
            _mm_store_si128(reinterpret_cast<__m128i*>(at[2]), channel(px, 3));
            for (int ch = 0; ch < 3; ++ch)
                rgb[ch] = D::lookup(of, at[ch]);
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(at[0]), D::sums(px));
            *sum = D::lookup(of, at[0]);
        }
    }

    // The kLanes output pixels at x (alpha copied, the colours shaded).
    template <int kMethod>
    __attribute__((always_inline)) static __m128i pixels(const EmbossRowArgs& a, const EmbossShading& sh, int32_t x)
    {
        const int32_t i = x - a.u_x0;
        const __m128i px = D::load_pixels(a.row + 4 * x);
        V below, below_rgb[3];
        quotients(a.of, kMethod, a.below + 4 * x, &below, below_rgb);
        __m128i word = _mm_and_si128(px, _mm_set1_epi32(0xFF)); // alpha stays
        if (kMethod == EMBOSS_PER_CHANNEL) {
            for (int ch = 0; ch < 3; ++ch) {
                const double* u = a.u + ch * a.n;
                D::store(a.u_below + ch * a.n + i, below_rgb[ch]);
                const __m128i v = bytes(shade(sh, D::load(u + i), D::load(u + i + 1), below_rgb[ch]));
                word = _mm_or_si128(word, _mm_slli_epi32(v, 8 * (ch + 1)));
            }
            return word;
        }
        D::store(a.u_below + i, below);
        const V v = shade(sh, D::load(a.u + i), D::load(a.u + i + 1), below);
        if (kMethod == EMBOSS_GREY)
            return D::grey_pixels(px, bytes(v));
        const V factor = D::mul(v, D::set1(0.3333333333333333));
        for (int ch = 1; ch <= 3; ++ch) {
            const __m128i b = bytes(D::mul(D::from_i32(channel(px, ch)), factor));
            word = _mm_or_si128(word, _mm_slli_epi32(b, 8 * ch));
        }
        return word;
    }

    // Two vectors a step, so that the divisions of the second start while
    // the first waits for its own.
    // The arguments are copied first, so that the compiler keeps them in
    // registers across the stores of pixels (which might alias anything).
    template <int kMethod>
    static void row_of(const EmbossRowArgs& args, int32_t x0, int32_t x1)
    {
        const EmbossRowArgs a = args;
        const EmbossShading sh = *args.sh;
        int32_t x = x0;
        for (; x + 2 * L <= x1; x += 2 * L) {
            const __m128i w0 = pixels<kMethod>(a, sh, x);
            const __m128i w1 = pixels<kMethod>(a, sh, x + L);
            D::store_pixels(a.out + 4 * x, w0);
            D::store_pixels(a.out + 4 * (x + L), w1);
        }
        for (; x + L <= x1; x += L)
            D::store_pixels(a.out + 4 * x, pixels<kMethod>(a, sh, x));
        emboss_row_plain(a, x, x1);
    }

    static void ray_table(const EmbossShading& sh, const double* of, uint8_t* table)
    {
        const int near = EMBOSS_NEAR, span = 2 * EMBOSS_NEAR;
        for (int c = 0; c < 256; ++c)
            for (int i = 0; i < span; ++i) {
                uint8_t* t = table + (c * span + i) * span;
                const int r = c + i - near;
                if (r < 0 || r > 255) {
                    memset(t, 0, span); // never looked up for a sample that is kept
                    continue;
                }
                const V uc = D::set1(of[c]), ur = D::set1(of[r]);
                for (int j = 0; j < span; j += L) {
                    // Lower neighbours past the byte range are never looked
                    // up either; any value fills their places.
                    alignas(16) int32_t d[4];
                    for (int l = 0; l < L; ++l)
                        d[l] = std::min(std::max(c + j + l - near, 0), 255);
                    _mm_store_si128(reinterpret_cast<__m128i*>(d), bytes(shade(sh, uc, ur, D::lookup(of, d))));
                    for (int l = 0; l < L; ++l)
                        t[j + l] = static_cast<uint8_t>(d[l]);
                }
            }
    }

    // The colour bytes of the four pixels at p (below them, `below`) into
    // px, by the rule, kLanes at a time.
    __attribute__((noinline)) static void ray_pixels_exact(const EmbossShading& sh, const double* of,
                                                           const uint8_t* p, const uint8_t* below, uint8_t* px)
    {
        for (int x = 0; x < 4; x += L)
            for (int ch = 1; ch <= 3; ++ch) {
                alignas(16) int32_t c[4], r[4], d[4];
                for (int l = 0; l < L; ++l) {
                    c[l] = p[4 * (x + l) + ch];
                    r[l] = p[4 * (x + l + 1) + ch];
                    d[l] = below[4 * (x + l) + ch];
                }
                _mm_store_si128(reinterpret_cast<__m128i*>(c),
                                bytes(shade(sh, D::lookup(of, c), D::lookup(of, r), D::lookup(of, d))));
                for (int l = 0; l < L; ++l)
                    px[4 * (x + l) + ch] = static_cast<uint8_t>(c[l]);
            }
    }

    // Four pixels at a time in 128-bit integer lanes, whatever D is: for
    // each colour byte the distances up and down to its neighbours' (with
    // unsigned saturation, so none wraps), whether both are near, and the
    // byte's place in the table.
    static void ray_row(const EmbossShading& sh, const double* of, const uint8_t* table, const uint8_t* row,
                        const uint8_t* below, uint8_t* out, int32_t x1)
    {
        const __m128i up_most = _mm_set1_epi8(EMBOSS_NEAR - 1), down_most = _mm_set1_epi8(EMBOSS_NEAR);
        const __m128i zero = _mm_setzero_si128(), low4 = _mm_set1_epi8(15), near = _mm_set1_epi8(EMBOSS_NEAR);
        int32_t x = 0;
        for (; x + 4 <= x1; x += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x + 4));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * x));
            const __m128i r_up = _mm_subs_epu8(r, c), r_down = _mm_subs_epu8(c, r);
            const __m128i d_up = _mm_subs_epu8(d, c), d_down = _mm_subs_epu8(c, d);
            const __m128i far = _mm_or_si128(_mm_or_si128(_mm_subs_epu8(r_up, up_most), _mm_subs_epu8(r_down, down_most)),
                                             _mm_or_si128(_mm_subs_epu8(d_up, up_most), _mm_subs_epu8(d_down, down_most)));
            const unsigned miss = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(far, zero))) & 0xEEEE;
            // r - c + near and d - c + near, kept to four bits where far.
            const __m128i i = _mm_and_si128(_mm_sub_epi8(_mm_add_epi8(r_up, near), r_down), low4);
            const __m128i j = _mm_and_si128(_mm_sub_epi8(_mm_add_epi8(d_up, near), d_down), low4);
            const __m128i place = _mm_or_si128(_mm_slli_epi16(i, 4), j);
            alignas(16) uint16_t at[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(place, c));
            _mm_store_si128(reinterpret_cast<__m128i*>(at + 8), _mm_unpackhi_epi8(place, c));
            alignas(16) uint8_t px[16];
            for (int k = 0; k < 16; k += 4) {
                px[k] = row[4 * x + k];
                px[k + 1] = table[at[k + 1]];
                px[k + 2] = table[at[k + 2]];
                px[k + 3] = table[at[k + 3]];
            }
            // A few far neighbours one by one; many (noise, edges) in
            // vectors, as without the table.
            if (__builtin_popcount(miss) > 3) {
                ray_pixels_exact(sh, of, row + 4 * x, below + 4 * x, px);
            } else {
                for (unsigned m = miss; m; m &= m - 1) {
                    const int k = __builtin_ctz(m);
                    const uint8_t* p = row + 4 * x + k;
                    px[k] = emboss_byte(emboss_shade(sh, of[p[0]], of[p[4]], of[below[4 * x + k]]));
                }
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_load_si128(reinterpret_cast<const __m128i*>(px)));
        }
        for (; x < x1; ++x) {
            const uint8_t* p = row + 4 * x;
            uint8_t* o = out + 4 * x;
            o[0] = p[0];
            for (int ch = 1; ch <= 3; ++ch)
                o[ch] = emboss_byte(emboss_shade(sh, of[p[ch]], of[p[4 + ch]], of[below[4 * x + ch]]));
        }
    }

    static void row(const EmbossRowArgs& a, int32_t x0, int32_t x1)
    {
        if (a.method == EMBOSS_GREY)
            row_of<EMBOSS_GREY>(a, x0, x1);
        else if (a.method == EMBOSS_PER_CHANNEL)
            row_of<EMBOSS_PER_CHANNEL>(a, x0, x1);
        else
            row_of<EMBOSS_BUMP>(a, x0, x1);
    }
};
