// The sorting-network median on whole rows of 4-byte pixels, written once
// for any vector of bytes (Ops: the vector type V, its width in bytes, and
// lane-wise unsigned min and max). Each instruction set's file instantiates
// it with Ops of its own anonymous namespace, so every copy is that file's.
//
// A window of side n = 2 * half + 1 lies wholly inside the image for the
// pixels this handles. Each of its n columns is sorted first, for a strip
// of the row at once, and each sorted column serves the n windows that hold
// it; then each window's median comes from its n sorted columns
// (median_networks.h). Pixels are four bytes and every byte has its own
// median, so a vector of bytes is a run of whole pixels and a column one
// pixel over is four bytes over. Byte 3 is filtered too and then replaced
// by the pixel's own.
//
// Needs: median_network.h, median_networks.h and <string.h> included
// before, and Ops (NetworkBytes below for a vector of bytes) with
//   typedef V; enum { kBytes };
//   static V load(const uint8_t*); static void store(uint8_t*, V);
//   static V min(V, V); static V max(V, V); static V mean_down(V, V);
//   static V keep_byte3(V median, V own); // bytes 0-2 of median, byte 3 of own

// The operations above on a vector of bytes B of image/byte_vectors.h.
template <class B>
struct NetworkBytes {
    typedef typename B::V V;
    enum { kBytes = B::kBytes };
    static V load(const uint8_t* p) { return B::load(p); }
    static void store(uint8_t* p, V v) { B::store(p, v); }
    static V min(V a, V b) { return B::min_u8(a, b); }
    static V max(V a, V b) { return B::max_u8(a, b); }
    // The rounded-up mean less the bit it rounded up by.
    static V mean_down(V a, V b) { return B::sub_8(B::avg_u8(a, b), B::and_bits(B::xor_bits(a, b), B::set1_8(1))); }
    static V keep_byte3(V median, V own)
    {
        const V low3 = B::set1_32(0x00FFFFFF);
        return B::or_bits(B::and_bits(median, low3), B::andnot_bits(low3, own));
    }
};

static_assert(static_cast<int>(MEDIAN_NETWORKS_MAX_HALF) == MEDIAN_NETWORK_MAX_HALF &&
                  static_cast<int>(MEDIAN_NETWORKS_BORDER_MAX_HALF) == MEDIAN_NETWORK_BORDER_MAX_HALF,
              "median_networks.h is written for median_network.h's limits: run make_median_networks.py");

template <class Ops, int N>
struct NetworkRows {
    typedef typename Ops::V V;
    enum { kHalf = N / 2, kSpan = 4 * kHalf }; // bytes from a pixel to its window's edge

    // Sorts the columns of bytes [b0, b1) of the window's rows into
    // sorted[rank][byte - b0]; b1 - b0 is at least Ops::kBytes.
    static void sort_columns(const uint8_t* const* rows, ptrdiff_t b0, ptrdiff_t b1, uint8_t* sorted,
                             ptrdiff_t sorted_pitch)
    {
        // The row the next output row brings in, a row pitch below the last.
        const uint8_t* next = rows[N - 1] + (rows[N - 1] - rows[N - 2]);
        for (ptrdiff_t b = b0;; b += Ops::kBytes) {
            __builtin_prefetch(next + b);
            // The last vector ends at b1, overlapping the one before.
            if (b + Ops::kBytes > b1)
                b = b1 - Ops::kBytes;
            V v[N];
            for (int r = 0; r < N; ++r)
                v[r] = Ops::load(rows[r] + b);
            sort_network_of<Ops, N>(v);
            for (int r = 0; r < N; ++r)
                Ops::store(sorted + r * sorted_pitch + (b - b0), v[r]);
            if (b + Ops::kBytes >= b1)
                break;
        }
    }

    // Output bytes [o0, o1) of the row (interior pixels only; o1 - o0 at
    // least Ops::kBytes) from the sorted columns of bytes [o0 - kSpan,
    // o1 + kSpan).
    static void medians(const uint8_t* sorted, ptrdiff_t sorted_pitch, const uint8_t* own, uint8_t* out,
                        ptrdiff_t o0, ptrdiff_t o1)
    {
        for (ptrdiff_t b = o0;; b += Ops::kBytes) {
            if (b + Ops::kBytes > o1)
                b = o1 - Ops::kBytes;
            // Columns are read where they lie, as the network needs them.
            const uint8_t* at = sorted + (b - o0);
            auto column = [at, sorted_pitch](int x, int r) { return Ops::load(at + r * sorted_pitch + 4 * x); };
            Ops::store(out + b, Ops::keep_byte3(median_network_of<Ops, N>(column), Ops::load(own + b)));
            if (b + Ops::kBytes >= o1)
                break;
        }
    }

    // The same for a row of the border whose windows hold `count` rows
    // (from half + 1 to N - 1; half at most MEDIAN_NETWORK_BORDER_MAX_HALF):
    // rows[0 .. count - 1], `own` the output pixel's row. Slower, as the
    // network is chosen per vector, but only 2 * half rows take it.
    static void clipped_row(const uint8_t* const* rows, int count, const uint8_t* own, uint8_t* out, int32_t width,
                            uint8_t* sorted)
    {
        const ptrdiff_t end = 4 * static_cast<ptrdiff_t>(width) - kSpan;
        const ptrdiff_t pitch = MEDIAN_NETWORK_STRIP + 2 * kSpan;
        for (ptrdiff_t o0 = kSpan; o0 < end; o0 += MEDIAN_NETWORK_STRIP) {
            ptrdiff_t o1 = o0 + MEDIAN_NETWORK_STRIP < end ? o0 + MEDIAN_NETWORK_STRIP : end;
            const ptrdiff_t s0 = o1 - o0 < Ops::kBytes ? o1 - Ops::kBytes : o0;
            for (ptrdiff_t b = s0 - kSpan;; b += Ops::kBytes) {
                if (b + Ops::kBytes > o1 + kSpan)
                    b = o1 + kSpan - Ops::kBytes;
                V v[N];
                for (int r = 0; r < count; ++r)
                    v[r] = Ops::load(rows[r] + b);
                sort_network<Ops>(count, v);
                for (int r = 0; r < count; ++r)
                    Ops::store(sorted + r * pitch + (b - (s0 - kSpan)), v[r]);
                if (b + Ops::kBytes >= o1 + kSpan)
                    break;
            }
            for (ptrdiff_t b = s0;; b += Ops::kBytes) {
                if (b + Ops::kBytes > o1)
                    b = o1 - Ops::kBytes;
                const uint8_t* at = sorted + (b - s0);
                auto column = [at, pitch](int x, int r) { return Ops::load(at + r * pitch + 4 * x); };
                Ops::store(out + b, Ops::keep_byte3(median_rect<Ops>(count, N, column), Ops::load(own + b)));
                if (b + Ops::kBytes >= o1)
                    break;
            }
        }
    }

    // Interior bytes [4 * half, 4 * (width - half)) of one output row from
    // the n input rows around it; the row holds at least Ops::kBytes of
    // them. `sorted` holds N * (MEDIAN_NETWORK_STRIP + 2 * kSpan) bytes.
    static void row(const uint8_t* const* rows, uint8_t* out, int32_t width, uint8_t* sorted)
    {
        const ptrdiff_t end = 4 * static_cast<ptrdiff_t>(width) - kSpan;
        const ptrdiff_t pitch = MEDIAN_NETWORK_STRIP + 2 * kSpan;
        for (ptrdiff_t o0 = kSpan; o0 < end; o0 += MEDIAN_NETWORK_STRIP) {
            ptrdiff_t o1 = o0 + MEDIAN_NETWORK_STRIP < end ? o0 + MEDIAN_NETWORK_STRIP : end;
            // A short last strip starts earlier, so it holds a whole vector.
            const ptrdiff_t s0 = o1 - o0 < Ops::kBytes ? o1 - Ops::kBytes : o0;
            sort_columns(rows, s0 - kSpan, o1 + kSpan, sorted, pitch);
            medians(sorted, pitch, rows[kHalf], out, s0, o1);
        }
    }
};

// The kernels of the side 2 * half + 1, from Half up; the border rows'
// only up to MEDIAN_NETWORK_BORDER_MAX_HALF.
template <class Ops, int Half = 1>
MedianNetworkKernels network_kernels(int32_t half)
{
    if constexpr (Half > MEDIAN_NETWORK_MAX_HALF) {
        return {nullptr, nullptr};
    } else {
        typedef NetworkRows<Ops, 2 * Half + 1> Rows;
        if (half != Half)
            return network_kernels<Ops, Half + 1>(half);
        if constexpr (Half <= MEDIAN_NETWORK_BORDER_MAX_HALF)
            return {Rows::row, Rows::clipped_row};
        else
            return {Rows::row, nullptr};
    }
}
