// The sliding-histogram median on 4-byte pixels, written once for a vector
// of sixteen 16-bit counts (Ops), so that each instruction set's file
// instantiates it with Ops of its own anonymous namespace.
//
// Every column keeps the histogram of its samples in the rows of the
// current window; moving down a row takes one sample out of each column and
// puts one in. Along a row the window's histogram gains the column entering
// on the right and loses the one leaving on the left. Both steps cost the
// same for any window size.
//
// Histograms have 16 coarse bins (a value's high four bits) and, under each
// coarse bin, 16 fine ones. The window's coarse histogram is brought up to
// date at every pixel; a coarse bin's fine bins only when a median falls
// into it, from the column where they were last used (neighbouring pixels
// mostly share the median's coarse bin).
//
// All counts are cumulative: the coarse entry i counts the samples whose
// coarse bin is at most i, the fine entry j under coarse bin b the samples
// from 16 b to 16 b + j. The bin holding rank r is then the number of
// entries at most r: one comparison of sixteen counts, no running sums.
// A sample going in adds one to the entries from its bin on: sixteen bytes
// at once, with a mask from a table.
//
// A column's counts fit a byte (a window column holds at most 127 samples)
// and so does the difference of two columns', which is added to the
// window's 16-bit counts in one step. The three filtered bytes of a pixel
// each have their own histograms, updated side by side.
//
// Needs median_histogram.h, <emmintrin.h>, <limits.h> and <string.h>
// included before, and Ops with
//   typedef Counts;                              // 16 x int16
//   static Counts zero();
//   static Counts widen(__m128i);                // 16 x int8, sign-extended
//   static Counts add(Counts, Counts), sub(Counts, Counts);
//   static Counts load(const int16_t*);          // 32-byte aligned
//   static void store(int16_t*, Counts);         // 32-byte aligned
//   static unsigned at_most(Counts, int32_t r);  // entries <= r; the last is > r

namespace {

// This file's own min and max: a copy of <algorithm>'s that a debug build
// leaves out of line would be one for the whole library, and might be the
// one compiled for AVX2.
inline int32_t min32(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

inline int32_t max32(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

const int kChannels = 3; // bytes 0, 1 and 2 of a pixel
const int kBins = 16;

// Row k: 0xFF from byte k on. Subtracting it adds one to those entries.
alignas(16) const uint8_t kFromBin[kBins][16] = {
#define KES_FROM(k)                                                                                                \
    {0 >= k ? 0xFF : 0, 1 >= k ? 0xFF : 0, 2 >= k ? 0xFF : 0, 3 >= k ? 0xFF : 0, 4 >= k ? 0xFF : 0,               \
     5 >= k ? 0xFF : 0, 6 >= k ? 0xFF : 0, 7 >= k ? 0xFF : 0, 8 >= k ? 0xFF : 0, 9 >= k ? 0xFF : 0,               \
     10 >= k ? 0xFF : 0, 11 >= k ? 0xFF : 0, 12 >= k ? 0xFF : 0, 13 >= k ? 0xFF : 0, 14 >= k ? 0xFF : 0, 0xFF}
    KES_FROM(0),  KES_FROM(1),  KES_FROM(2),  KES_FROM(3),  KES_FROM(4),  KES_FROM(5),
    KES_FROM(6),  KES_FROM(7),  KES_FROM(8),  KES_FROM(9),  KES_FROM(10), KES_FROM(11),
    KES_FROM(12), KES_FROM(13), KES_FROM(14), KES_FROM(15),
#undef KES_FROM
};

inline __m128i load16(const uint8_t* p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store16(uint8_t* p, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i from_bin(int k)
{
    return load16(kFromBin[k]);
}

// From one coarse bin's fine counts to the next's, for a tile of ncols
// columns: a whole number of pages and 17 vectors more, so that the counts
// of one column in different bins never lie a multiple of 4 KiB apart (the
// processor would take a load from one for a store to another).
inline ptrdiff_t fine_bin_bytes(int32_t ncols)
{
    return ((16 * static_cast<ptrdiff_t>(ncols) + 4095) & ~ptrdiff_t{4095}) + 17 * 16;
}

// Bytes of a tile's column histograms.
inline size_t tile_bytes(int32_t ncols)
{
    return static_cast<size_t>(kChannels) * 16 * ncols + static_cast<size_t>(kChannels) * kBins * fine_bin_bytes(ncols);
}

#define KES_HISTOGRAM_INLINE inline __attribute__((always_inline))

// A tile's column histograms, column k being image column c0 + k.
struct Columns {
    uint8_t* coarse;     // [column][channel][16]
    uint8_t* fine;       // [channel][coarse bin][column][16]
    ptrdiff_t bin_bytes; // from one coarse bin's fine counts to the next's

    uint8_t* coarse_at(int ch, ptrdiff_t k) const { return coarse + 16 * (kChannels * k + ch); }
    uint8_t* fine_at(int ch, int b, ptrdiff_t k) const { return fine + (kBins * ch + b) * bin_bytes + 16 * k; }
};

template <bool kLeave, bool kEnter>
KES_HISTOGRAM_INLINE void move_down_channel(const Columns& c, int ch, ptrdiff_t k, const uint8_t* leaving,
                                            const uint8_t* entering)
{
    uint8_t* cc = c.coarse_at(ch, k);
    __m128i counts = load16(cc);
    if (kLeave) {
        const int v = leaving[ch];
        counts = _mm_add_epi8(counts, from_bin(v >> 4));
        uint8_t* f = c.fine_at(ch, v >> 4, k);
        store16(f, _mm_add_epi8(load16(f), from_bin(v & 15)));
    }
    if (kEnter) {
        const int v = entering[ch];
        counts = _mm_sub_epi8(counts, from_bin(v >> 4));
        uint8_t* f = c.fine_at(ch, v >> 4, k);
        store16(f, _mm_sub_epi8(load16(f), from_bin(v & 15)));
    }
    store16(cc, counts);
}

// Column k moves down a row: the samples at `leaving` (if kLeave) go out
// and those at `entering` (if kEnter) come in, each the column's pixel.
template <bool kLeave, bool kEnter>
KES_HISTOGRAM_INLINE void move_down(const Columns& c, ptrdiff_t k, const uint8_t* leaving, const uint8_t* entering)
{
    move_down_channel<kLeave, kEnter>(c, 0, k, leaving, entering);
    move_down_channel<kLeave, kEnter>(c, 1, k, leaving, entering);
    move_down_channel<kLeave, kEnter>(c, 2, k, leaving, entering);
}

template <bool kLeave, bool kEnter>
void move_down_row(const Columns& c, ptrdiff_t k0, ptrdiff_t k1, const uint8_t* leaving, const uint8_t* entering)
{
    // The row that does not exist is null: no offset may be formed from it.
    for (ptrdiff_t k = k0; k < k1; ++k)
        move_down<kLeave, kEnter>(c, k, kLeave ? leaving + 4 * k : nullptr, kEnter ? entering + 4 * k : nullptr);
}

template <class Ops>
struct HistogramTile {
    typedef typename Ops::Counts Counts;

    const uint8_t* src;
    ptrdiff_t src_stride;
    uint8_t* dst;
    ptrdiff_t dst_stride;
    int32_t width, height, half;
    int32_t c0, ncols; // the tile's histogram columns: image columns c0 .. c0 + ncols - 1
    Columns cols;

    // The window's counts: coarse ones at the pixel, and for each coarse bin
    // the fine ones at the column seg_at says.
    Counts window[kChannels];
    alignas(32) int16_t seg[kChannels][kBins][16];
    int32_t seg_at[kChannels][kBins];

    // The change of a window's counts when column in_k comes in and out_k
    // goes (kIn, kOut: whether they exist), from their counts at in_p and
    // out_p.
    template <bool kIn, bool kOut>
    static KES_HISTOGRAM_INLINE Counts slide(Counts w, const uint8_t* in_p, const uint8_t* out_p)
    {
        if (kIn && kOut)
            return Ops::add(w, Ops::widen(_mm_sub_epi8(load16(in_p), load16(out_p))));
        if (kIn)
            return Ops::add(w, Ops::widen(load16(in_p)));
        if (kOut)
            return Ops::sub(w, Ops::widen(load16(out_p)));
        return w;
    }

    // Fine counts of coarse bin b brought to the window at x from the one
    // at seg_at, in any case.
    Counts rebuild(int ch, int b, int32_t x) const
    {
        const int32_t last = seg_at[ch][b];
        const int32_t lo = max32(x - half, 0), hi = min32(x + half, width - 1);
        // Catching up costs two columns a step; starting afresh, one a column.
        if (last == INT32_MIN || 2 * (static_cast<int64_t>(x) - last) > hi - lo + 1) {
            Counts s = Ops::zero();
            for (int32_t col = lo; col <= hi; ++col)
                s = Ops::add(s, Ops::widen(load16(cols.fine_at(ch, b, col - c0))));
            return s;
        }
        Counts s = Ops::load(seg[ch][b]);
        for (int32_t j = last + 1; j <= x; ++j) {
            if (j + half < width)
                s = Ops::add(s, Ops::widen(load16(cols.fine_at(ch, b, j + half - c0))));
            if (j - half - 1 >= 0)
                s = Ops::sub(s, Ops::widen(load16(cols.fine_at(ch, b, j - half - 1 - c0))));
        }
        return s;
    }

    // Fine counts of coarse bin b at x, kept in memory; columns in and out
    // at x as kIn and kOut say.
    template <bool kIn, bool kOut>
    Counts segment(int ch, int b, int32_t x)
    {
        int16_t* s = seg[ch][b];
        const int32_t last = seg_at[ch][b];
        if (last == x)
            return Ops::load(s);
        Counts f;
        if (last == x - 1)
            f = slide<kIn, kOut>(Ops::load(s), cols.fine_at(ch, b, x + half - c0),
                                 cols.fine_at(ch, b, x - half - 1 - c0));
        else
            f = rebuild(ch, b, x);
        Ops::store(s, f);
        seg_at[ch][b] = x;
        return f;
    }

    // The value of rank r (0 = smallest) of channel ch in the window at x.
    template <bool kIn, bool kOut>
    int rank(int ch, Counts w, int32_t r, int32_t x)
    {
        const int b = static_cast<int>(Ops::at_most(w, r));
        alignas(32) int16_t below[32];
        below[15] = 0;
        Ops::store(below + 16, w);
        const Counts f = segment<kIn, kOut>(ch, b, x);
        return 16 * b + static_cast<int>(Ops::at_most(f, r - below[15 + b]));
    }

    template <bool kIn, bool kOut>
    int median(int ch, Counts w, uint32_t count, int32_t x)
    {
        const int32_t m = static_cast<int32_t>(count / 2);
        if (count % 2)
            return rank<kIn, kOut>(ch, w, m, x);
        return (rank<kIn, kOut>(ch, w, m - 1, x) + rank<kIn, kOut>(ch, w, m, x)) / 2;
    }

    template <bool kIn, bool kOut>
    void pixel(int32_t x, uint32_t rows, const uint8_t* own, uint8_t* out)
    {
        const uint32_t ncount = static_cast<uint32_t>(min32(x + half, width - 1) - max32(x - half, 0) + 1);
        const uint32_t count = rows * ncount;
        uint8_t px[4];
        for (int ch = 0; ch < kChannels; ++ch)
            px[ch] = static_cast<uint8_t>(median<kIn, kOut>(ch, window[ch], count, x));
        px[3] = own[4 * static_cast<ptrdiff_t>(x) + 3];
        memcpy(out + 4 * static_cast<ptrdiff_t>(x), px, 4);
    }

    // Pixels x .. end - 1 of a row, after the first: column x + half comes
    // in (if kIn) and x - half - 1 goes out (if kOut) at each.
    template <bool kIn, bool kOut>
    void run(int32_t x, int32_t end, uint32_t rows, const uint8_t* leaving, const uint8_t* entering,
             const uint8_t* own, uint8_t* out)
    {
        for (; x < end; ++x) {
            const ptrdiff_t k_in = x + half - c0, k_out = x - half - 1 - c0;
            if (kIn) {
                if (leaving && entering)
                    move_down<true, true>(cols, k_in, leaving + 4 * (x + half), entering + 4 * (x + half));
                else if (leaving)
                    move_down<true, false>(cols, k_in, leaving + 4 * (x + half), nullptr);
                else if (entering)
                    move_down<false, true>(cols, k_in, nullptr, entering + 4 * (x + half));
            }
            for (int ch = 0; ch < kChannels; ++ch)
                window[ch] = slide<kIn, kOut>(window[ch], cols.coarse_at(ch, k_in), cols.coarse_at(ch, k_out));
            pixel<kIn, kOut>(x, rows, own, out);
        }
    }

    // Leaves the fast loop's fine counts of channel ch (bin `bin`, valid at
    // x - 1) in memory and takes those of bin b at x.
    __attribute__((noinline)) Counts switch_bin(int ch, int bin, Counts f, int b, int32_t x)
    {
        if (bin >= 0) {
            Ops::store(seg[ch][bin], f);
            seg_at[ch][bin] = x - 1;
        }
        return segment<true, true>(ch, b, x);
    }

    struct Lane {
        Counts w, f; // coarse counts; fine counts of coarse bin `bin`
        int bin;
    };

    // One channel of a pixel of run_inside.
    template <int kCh>
    KES_HISTOGRAM_INLINE uint8_t inside_channel(const Columns& c, Lane& l, ptrdiff_t k_in, ptrdiff_t k_out,
                                                int32_t m, int32_t x)
    {
        l.w = slide<true, true>(l.w, c.coarse_at(kCh, k_in), c.coarse_at(kCh, k_out));
        const int b = static_cast<int>(Ops::at_most(l.w, m));
        alignas(32) int16_t below[32];
        below[15] = 0;
        Ops::store(below + 16, l.w);
        if (b == l.bin)
            l.f = slide<true, true>(l.f, c.fine_at(kCh, b, k_in), c.fine_at(kCh, b, k_out));
        else
            l.f = switch_bin(kCh, l.bin, l.f, b, x);
        l.bin = b;
        return static_cast<uint8_t>(16 * b + static_cast<int>(Ops::at_most(l.f, m - below[15 + b])));
    }

    // The inside of a row whose windows hold an odd number of samples:
    // columns come in and go out at every pixel, and the median is rank
    // count / 2. Each channel's coarse counts and the fine counts of the
    // coarse bin its last median fell in stay in registers.
    template <bool kLeave, bool kEnter>
    void run_inside(int32_t x, int32_t end, uint32_t count, const uint8_t* leaving, const uint8_t* entering,
                    const uint8_t* own, uint8_t* out)
    {
        const int32_t m = static_cast<int32_t>(count / 2);
        const Columns c = cols;
        const int32_t h = half;
        ptrdiff_t k_in = x + h - c0, k_out = x - h - 1 - c0;
        Lane l0 = {window[0], Ops::zero(), -1}, l1 = {window[1], Ops::zero(), -1}, l2 = {window[2], Ops::zero(), -1};
        for (; x < end; ++x, ++k_in, ++k_out) {
            const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(x + h);
            move_down<kLeave, kEnter>(c, k_in, leaving + at, entering + at);
            uint8_t px[4];
            px[0] = inside_channel<0>(c, l0, k_in, k_out, m, x);
            px[1] = inside_channel<1>(c, l1, k_in, k_out, m, x);
            px[2] = inside_channel<2>(c, l2, k_in, k_out, m, x);
            px[3] = own[4 * static_cast<ptrdiff_t>(x) + 3];
            memcpy(out + 4 * static_cast<ptrdiff_t>(x), px, 4);
        }
        leave_lane(0, l0, end - 1);
        leave_lane(1, l1, end - 1);
        leave_lane(2, l2, end - 1);
    }

    void leave_lane(int ch, Lane l, int32_t x)
    {
        window[ch] = l.w;
        if (l.bin >= 0) {
            Ops::store(seg[ch][l.bin], l.f);
            seg_at[ch][l.bin] = x;
        }
    }

    // Output columns x0 .. x1 - 1 of every row.
    void filter(int32_t x0, int32_t x1, uint8_t* work)
    {
        c0 = max32(x0 - half, 0);
        ncols = min32(x1 + half, width) - c0;
        cols.coarse = work;
        cols.fine = work + kChannels * 16 * static_cast<size_t>(ncols);
        cols.bin_bytes = fine_bin_bytes(ncols);
        memset(work, 0, tile_bytes(ncols));
        const ptrdiff_t at0 = 4 * static_cast<ptrdiff_t>(c0);
        // Before row 0 the columns hold rows 0 .. half - 1; each row then
        // takes out row y - half - 1 and puts in row y + half.
        for (int32_t y = 0; y < min32(half, height); ++y)
            move_down_row<false, true>(cols, 0, ncols, nullptr, src + y * src_stride + at0);

        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* leaving = y - half - 1 >= 0 ? src + (y - half - 1) * src_stride : nullptr;
            const uint8_t* entering = y + half < height ? src + (y + half) * src_stride : nullptr;
            const uint32_t rows = static_cast<uint32_t>(min32(y + half, height - 1) - max32(y - half, 0) + 1);
            const uint8_t* own = src + y * src_stride;
            uint8_t* out = dst + y * dst_stride;
            for (int ch = 0; ch < kChannels; ++ch) {
                for (int b = 0; b < kBins; ++b)
                    seg_at[ch][b] = INT32_MIN;
                window[ch] = Ops::zero();
            }
            // The window at x0 takes columns c0 .. x0 + half; later ones one more each.
            const ptrdiff_t first = min32(x0 + half, width - 1) - c0 + 1;
            if (leaving && entering)
                move_down_row<true, true>(cols, 0, first, leaving + at0, entering + at0);
            else if (leaving)
                move_down_row<true, false>(cols, 0, first, leaving + at0, nullptr);
            else if (entering)
                move_down_row<false, true>(cols, 0, first, nullptr, entering + at0);
            for (ptrdiff_t k = 0; k < first; ++k)
                for (int ch = 0; ch < kChannels; ++ch)
                    window[ch] = Ops::add(window[ch], Ops::widen(load16(cols.coarse_at(ch, k))));
            pixel<false, false>(x0, rows, own, out);
            // Runs of pixels whose columns in and out exist or not alike.
            for (int32_t x = x0 + 1; x < x1;) {
                const bool in = x < width - half, out_ = x > half;
                int32_t end = x1;
                if (in)
                    end = min32(end, width - half);
                if (!out_)
                    end = min32(end, half + 1);
                if (in && out_ && rows % 2) {
                    const uint32_t count = rows * (2 * half + 1);
                    if (leaving && entering)
                        run_inside<true, true>(x, end, count, leaving, entering, own, out);
                    else if (leaving)
                        run_inside<true, false>(x, end, count, leaving, leaving, own, out);
                    else if (entering)
                        run_inside<false, true>(x, end, count, entering, entering, own, out);
                    else
                        run_inside<false, false>(x, end, count, own, own, own, out);
                } else if (in && out_) {
                    run<true, true>(x, end, rows, leaving, entering, own, out);
                } else if (in) {
                    run<true, false>(x, end, rows, leaving, entering, own, out);
                } else if (out_) {
                    run<false, true>(x, end, rows, leaving, entering, own, out);
                } else {
                    run<false, false>(x, end, rows, leaving, entering, own, out);
                }
                x = end;
            }
        }
    }
};

// Output columns per tile: the tile's column histograms (kColumnBytes each,
// with `half` more on either side) stay in the second-level cache.
const int32_t kHistogramTile = 2048;

template <class Ops>
void histogram_median(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int32_t width,
                      int32_t height, int32_t half, void* work)
{
    HistogramTile<Ops> t;
    t.src = src;
    t.src_stride = src_stride;
    t.dst = dst;
    t.dst_stride = dst_stride;
    t.width = width;
    t.height = height;
    t.half = half;
    for (int32_t x0 = 0; x0 < width; x0 += min32(kHistogramTile, width - x0))
        t.filter(x0, x0 + min32(kHistogramTile, width - x0), static_cast<uint8_t*>(work));
}

#undef KES_HISTOGRAM_INLINE

} // namespace
