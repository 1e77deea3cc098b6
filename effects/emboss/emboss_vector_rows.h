// Emboss's vector kernels, written once for any vector of doubles. D gives
// the vector types V (kLanes doubles), I (kLanes 32-bit integers, the first
// lanes of it) and P (kLanes pixels of 4 bytes), and these operations, each
// lane by lane. Each instruction set's file instantiates it with D of its
// own anonymous namespace.
//
//   doubles: set1, add, sub, mul, div, min, one_if_zero (1 where a lane is
//     0 or -0), from_i32, to_i32 (truncating), load and store (unaligned);
//   pixels: load_pixels, store_pixels (unaligned), channel<ch>(px) -> byte
//     ch of each, sums(px) -> bytes 1 + 2 + 3 of each, alpha(px) -> byte 0
//     of each alone, with_byte<ch>(px, b) -> px with b in byte ch (which
//     was 0), grey_pixels(px, g) -> byte 0 of px, g in bytes 1 to 3;
//   kFused and then fmadd(a, b, c) = a * b + c and fnmadd(a, b, c) =
//     -(a * b) + c, each rounded once, or else lookup(table, values);
//   load_i32, kLanes integers from 16-byte aligned memory of at least 16
//     bytes; for the table of near neighbours only (EmbossRays): store_i32
//     likewise, store_bytes, kLanes integers below 256 as bytes, and the
//     vector of bytes to find near neighbours with, Bytes.
//
// The same IEEE operations on the same doubles in the same order as
// emboss_shade, lane by lane, so the bytes are the plain code's.
//
// Needs emboss_shading.h and <string.h> included before.

template <class D>
struct EmbossVector {
    typedef typename D::V V;
    typedef typename D::I I;
    typedef typename D::P P;
    enum { L = D::kLanes };

    // The shade as emboss_shade computes it. It is finite and at least 0:
    // den is 0 or at least 2^-53 from it (a double less 1), so with
    // quotients below 2^17 every term of f stays below 2^71 and f^4 * lt
    // below 2^300; lt and am are at least 0.
    static V shade(const EmbossShading& sh, V uc, V ur, V ud)
    {
        const V one = D::set1(1.0);
        const V dx = D::sub(ur, uc);
        const V dy = D::sub(ud, uc);
        const V den = D::one_if_zero(D::sub(D::add(dx, dy), one));
        const V f = D::sub(D::add(D::mul(D::div(dx, den), D::set1(sh.s)), D::mul(D::div(dy, den), D::set1(sh.c))),
                           D::mul(D::div(D::set1(-1.0), den), D::set1(-0.9)));
        const V q = D::mul(f, f);
        return D::add(D::mul(D::mul(q, q), D::set1(sh.lt)), D::set1(sh.am));
    }

    // value / K for values up to 765: q = v * rk corrected by the
    // remainder v - q * K, both in fused multiply-adds where D has them
    // (kFused), which gives the division's double (the tests check every
    // value at every K); else looked up in `of`.
    static V quotients(const EmbossQuotients& qs, I values)
    {
        if constexpr (D::kFused) {
            const V v = D::from_i32(values);
            const V rk = D::set1(qs.rk);
            const V first = D::mul(v, rk);
            return D::fmadd(D::fnmadd(first, D::set1(qs.k), v), rk, first);
        } else {
            return D::lookup(qs.of, values);
        }
    }

    // emboss_byte: every shade is finite and at least 0 (below), so v + 0.5
    // is at least 0.5, and only the clamp to 255 remains before truncating.
    static I bytes(V v) { return D::to_i32(D::min(D::add(v, D::set1(0.5)), D::set1(255.0))); }

    // The kLanes output pixels at x (alpha copied, the colours shaded); the
    // quotients of the pixels below go to u_below on the way, for the next
    // row.
    template <int kMethod>
    __attribute__((always_inline)) static P pixels(const EmbossRowArgs& a, const EmbossShading& sh,
                                                   const EmbossQuotients& qs, int32_t x)
    {
        const int32_t i = x - a.u_x0;
        const P px = D::load_pixels(a.row + 4 * x);
        const P below = D::load_pixels(a.below + 4 * x);
        P word = D::alpha(px);
        if (kMethod == EMBOSS_PER_CHANNEL) {
            word = channel_shade<1>(word, a, sh, qs, below, i);
            word = channel_shade<2>(word, a, sh, qs, below, i);
            return channel_shade<3>(word, a, sh, qs, below, i);
        }
        const V ud = quotients(qs, D::sums(below));
        D::store(a.u_below + i, ud);
        const V v = shade(sh, D::load(a.u + i), D::load(a.u + i + 1), ud);
        if (kMethod == EMBOSS_GREY)
            return D::grey_pixels(px, bytes(v));
        const V factor = D::mul(v, D::set1(0.3333333333333333));
        word = D::template with_byte<1>(word, bytes(D::mul(D::from_i32(D::template channel<1>(px)), factor)));
        word = D::template with_byte<2>(word, bytes(D::mul(D::from_i32(D::template channel<2>(px)), factor)));
        return D::template with_byte<3>(word, bytes(D::mul(D::from_i32(D::template channel<3>(px)), factor)));
    }

    // Colour byte ch (1 to 3) of the per-channel method: its plane of
    // quotients is ch - 1.
    template <int ch>
    __attribute__((always_inline)) static P channel_shade(P word, const EmbossRowArgs& a, const EmbossShading& sh,
                                                          const EmbossQuotients& qs, P below, int32_t i)
    {
        const double* u = a.u + (ch - 1) * a.n + i;
        const V ud = quotients(qs, D::template channel<ch>(below));
        D::store(a.u_below + (ch - 1) * a.n + i, ud);
        return D::template with_byte<ch>(word, bytes(shade(sh, D::load(u), D::load(u + 1), ud)));
    }

    // Two vectors a step, so that the work of the second overlaps the
    // first's. The arguments are copied first, so that the compiler keeps
    // them in registers across the stores of pixels (which might alias
    // anything).
    template <int kMethod>
    static void row_of(const EmbossRowArgs& args, int32_t x0, int32_t x1)
    {
        const EmbossRowArgs a = args;
        const EmbossShading sh = *args.sh;
        const EmbossQuotients qs = {args.of, sh.k, sh.rk};
        int32_t x = x0;
        for (; x + 2 * L <= x1; x += 2 * L) {
            const P w0 = pixels<kMethod>(a, sh, qs, x);
            const P w1 = pixels<kMethod>(a, sh, qs, x + L);
            D::store_pixels(a.out + 4 * x, w0);
            D::store_pixels(a.out + 4 * (x + L), w1);
        }
        for (; x + L <= x1; x += L)
            D::store_pixels(a.out + 4 * x, pixels<kMethod>(a, sh, qs, x));
        emboss_row_plain(a, x, x1);
    }

    static void quotients_of(const EmbossQuotients& q, const int32_t* values, double* out, int32_t n)
    {
        alignas(16) int32_t v[L < 4 ? 4 : L] = {};
        for (int32_t i = 0; i < n; i += L) {
            for (int l = 0; l < L; ++l)
                v[l] = i + l < n ? values[i + l] : 0;
            alignas(16) double u[L];
            D::store(u, quotients(q, D::load_i32(v)));
            for (int l = 0; l < L && i + l < n; ++l)
                out[i + l] = u[l];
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

// The per-channel method through the table of near neighbours, a vector
// of bytes (D::Bytes, of image/byte_vectors.h) of pixels at a time.
template <class D>
struct EmbossRays {
    typedef typename D::V V;
    typedef typename D::Bytes B;
    typedef EmbossVector<D> Vec;
    enum { L = D::kLanes, G = B::kBytes / 4 };

    // For the G pixels at row (below them, below): each byte's place in
    // the table, [c][r - c + EMBOSS_NEAR][d - c + EMBOSS_NEAR] with the
    // differences kept to four bits, into at[0 .. 4 * G); and a bit for
    // each colour byte whose neighbours are not both near. The distances
    // up and down saturate at 0, so none wraps.
    static uint32_t ray_places(const uint8_t* row, const uint8_t* below, uint16_t* at)
    {
        const typename B::V c = B::load(row), r = B::load(row + 4), d = B::load(below);
        const typename B::V near = B::set1_8(EMBOSS_NEAR), up_most = B::set1_8(EMBOSS_NEAR - 1);
        const typename B::V r_up = B::subs_u8(r, c), r_down = B::subs_u8(c, r);
        const typename B::V d_up = B::subs_u8(d, c), d_down = B::subs_u8(c, d);
        const typename B::V far =
            B::or_bits(B::or_bits(B::subs_u8(r_up, up_most), B::subs_u8(r_down, near)),
                       B::or_bits(B::subs_u8(d_up, up_most), B::subs_u8(d_down, near)));
        const typename B::V low4 = B::set1_8(15);
        const typename B::V i = B::and_bits(B::sub_8(B::add_8(r_up, near), r_down), low4);
        const typename B::V j = B::and_bits(B::sub_8(B::add_8(d_up, near), d_down), low4);
        B::store_zipped_8(at, B::or_bits(B::template slli_16<4>(i), j), c);
        const uint32_t bytes = B::kBytes == 32 ? 0xFFFFFFFFu : (1u << B::kBytes) - 1;
        return ~B::zero_bytes(far) & bytes & 0xEEEEEEEEu; // not byte 0 of a pixel, alpha
    }

    static void ray_table(const EmbossShading& sh, const double* of, uint8_t* table)
    {
        const int near = EMBOSS_NEAR, span = 2 * EMBOSS_NEAR;
        // The quotients of c - near to c + near - 1 for every c; neighbours
        // past the byte range are never looked up, and any value fills
        // their places.
        double around[near + 256 + near];
        for (int v = 0; v < near + 256 + near; ++v)
            around[v] = of[v < near ? 0 : v >= near + 256 ? 255 : v - near];
        for (int c = 0; c < 256; ++c)
            for (int i = 0; i < span; ++i) {
                uint8_t* t = table + (c * span + i) * span;
                const V uc = D::set1(of[c]), ur = D::set1(around[c + i]);
                for (int j = 0; j < span; j += L)
                    D::store_bytes(t + j, Vec::bytes(Vec::shade(sh, uc, ur, D::load(around + c + j))));
            }
    }

    // Colour bytes whose neighbours are far, shaded kLanes at a time as the
    // rule says: where each byte goes, and its sample and neighbours, read
    // before its pixel is written (the output may be the input). Room for
    // those of one step of the row on top of kLanes - 1 waiting.
    struct Far {
        enum { kRoom = L + 3 * G };
        uint8_t* to[kRoom];
        alignas(16) int32_t c[kRoom], r[kRoom], d[kRoom];
        int n;
    };

    // Shades the first n waiting (at most kLanes) and moves the rest up.
    static void shade_far(const EmbossShading& sh, const EmbossQuotients& qs, Far& far, int n)
    {
        for (int l = n; l < L; ++l)
            far.c[l] = far.r[l] = far.d[l] = 0;
        alignas(16) int32_t b[L < 4 ? 4 : L];
        const V v = Vec::shade(sh, Vec::quotients(qs, D::load_i32(far.c)), Vec::quotients(qs, D::load_i32(far.r)),
                               Vec::quotients(qs, D::load_i32(far.d)));
        D::store_i32(b, Vec::bytes(v));
        for (int l = 0; l < n; ++l)
            *far.to[l] = static_cast<uint8_t>(b[l]);
        for (int l = n; l < far.n; ++l) {
            far.to[l - n] = far.to[l];
            far.c[l - n] = far.c[l];
            far.r[l - n] = far.r[l];
            far.d[l - n] = far.d[l];
        }
        far.n -= n;
    }

    // Shades output row `out` (columns 0 .. x1 - 1, x1 < width) from input
    // rows `row` and `below`: whole pixels of looked-up bytes (alpha
    // copied), then the bytes with far neighbours as the rule says.
    static void ray_row(const EmbossShading& sh, const double* of, const uint8_t* table, const uint8_t* row,
                        const uint8_t* below, uint8_t* out, int32_t x1)
    {
        const EmbossQuotients qs = {of, sh.k, sh.rk};
        Far far;
        far.n = 0;
        // Aligned by hand to a whole vector (the stack of some systems'
        // threads is not aligned past 16), so no store of places straddles
        // cache lines and each load of one comes straight from its store.
        uint16_t raw[4 * G + 32];
        uint16_t* const at = raw + (-(reinterpret_cast<uintptr_t>(raw) / 2) & 31);
        int32_t x = 0;
        for (; x + G <= x1; x += G) {
            const uint8_t* p = row + 4 * x;
            const uint8_t* q = below + 4 * x;
            uint8_t* o = out + 4 * x;
            for (uint32_t miss = ray_places(p, q, at); miss; miss &= miss - 1) {
                const int b = __builtin_ctz(miss);
                far.to[far.n] = o + b;
                far.c[far.n] = p[b];
                far.r[far.n] = p[b + 4];
                far.d[far.n] = q[b];
                ++far.n;
            }
            // Two pixels a store, put together in a register (a wide load
            // of bytes stored one by one would wait for them all).
            for (int k = 0; k < 4 * G; k += 8) {
                const uint64_t two = p[k] | uint64_t{table[at[k + 1]]} << 8 | uint64_t{table[at[k + 2]]} << 16 |
                                     uint64_t{table[at[k + 3]]} << 24 | uint64_t{p[k + 4]} << 32 |
                                     uint64_t{table[at[k + 5]]} << 40 | uint64_t{table[at[k + 6]]} << 48 |
                                     uint64_t{table[at[k + 7]]} << 56;
                memcpy(o + k, &two, 8);
            }
            while (far.n >= L)
                shade_far(sh, qs, far, L);
        }
        if (far.n)
            shade_far(sh, qs, far, far.n);
        for (; x < x1; ++x) {
            const uint8_t* p = row + 4 * x;
            uint8_t* o = out + 4 * x;
            o[0] = p[0];
            for (int ch = 1; ch <= 3; ++ch)
                o[ch] = emboss_byte(emboss_shade(sh, of[p[ch]], of[p[4 + ch]], of[below[4 * x + ch]]));
        }
    }

    // Whether most colour bytes of a sample of rows (one in 16) have both
    // neighbours near enough for the table: true of footage, not of noise
    // or hard edges everywhere, where shading every byte is faster.
    static bool mostly_near(const KesImage& in, int32_t w, int32_t h)
    {
        alignas(16) uint16_t at[4 * G];
        int64_t far = 0, all = 0;
        for (int32_t y = 0; y + 1 < h; y += 16) {
            const uint8_t* row = in.data + static_cast<ptrdiff_t>(y) * in.rowbytes;
            for (int32_t x = 0; x + G <= w - 1; x += G) {
                far += __builtin_popcount(ray_places(row + 4 * x, row + in.rowbytes + 4 * x, at));
                all += 3 * G;
            }
        }
        return far * 4 <= all;
    }
};
