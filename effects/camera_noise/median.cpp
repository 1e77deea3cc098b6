// A sliding histogram with one histogram per column. Every column keeps the
// histogram of its samples in the rows of the current window; moving down a
// row takes one sample out of each column and puts one in. Along a row the
// window's histogram gains the column entering on the right and loses the
// one leaving on the left. Both steps cost the same for any window size.
//
// Each histogram has 16 coarse bins (the high four bits of a value) beside
// its 256 fine ones. The window's coarse histogram is kept up to date at
// every pixel; a sixteenth of its fine histogram (one coarse bin's worth) is
// brought up to date only when a median falls into that coarse bin, from the
// column where it was last used. Neighbouring pixels mostly share the
// median's coarse bin, so this is usually one column in and one out.
//
// The columns are done in tiles a few hundred wide, each with the
// histograms of its own columns and of `half` more on either side, so that
// those stay in a fast cache however wide the image.
//
// Counts fit 16 bits: with half at most MEDIAN_MAX_HALF a window holds at
// most 255 x 255 = 65025 samples, and a histogram on its way between two
// windows at most one column more.
#include "effects/camera_noise/median.h"
#include "effects/camera_noise/rank_search.h"

#include <limits.h>
#include <string.h>

#include <algorithm>

namespace {

const int kCoarse = 16;
const int kFine = 256;
const int kSegment = kFine / kCoarse; // fine bins under one coarse bin

struct ColumnHistogram {
    uint16_t coarse[kCoarse];
    uint16_t fine[kFine];
};

void add_bins(uint16_t* __restrict to, const uint16_t* __restrict from, int n)
{
    for (int i = 0; i < n; ++i)
        to[i] = static_cast<uint16_t>(to[i] + from[i]);
}

void sub_bins(uint16_t* __restrict to, const uint16_t* __restrict from, int n)
{
    for (int i = 0; i < n; ++i)
        to[i] = static_cast<uint16_t>(to[i] - from[i]);
}

// The window's histogram along one row of a tile. columns[i] is the
// histogram of image column first_column + i.
struct Window {
    const ColumnHistogram* columns;
    int32_t first_column;
    int32_t width; // the plane's
    int32_t half;
    uint16_t coarse[kCoarse];
    uint16_t fine[kFine];
    int32_t fine_at[kCoarse]; // the column x each fine segment is valid for

    void start_row()
    {
        memset(coarse, 0, sizeof coarse);
        std::fill(fine_at, fine_at + kCoarse, INT32_MIN);
    }

    const uint16_t* column_segment(int64_t c, int b) const
    {
        return columns[c - first_column].fine + kSegment * b;
    }

    // Brings segment b of the fine histogram to the window centred on x.
    void refresh(int b, int32_t x)
    {
        const int32_t last = fine_at[b];
        if (last == x)
            return;
        uint16_t* seg = fine + kSegment * b;
        const int64_t lo = std::max<int64_t>(static_cast<int64_t>(x) - half, 0);
        const int64_t hi = std::min<int64_t>(static_cast<int64_t>(x) + half, width - 1);
        // Catching up costs two columns a step; starting afresh, one a column.
        if (last == INT32_MIN || 2 * (static_cast<int64_t>(x) - last) > hi - lo + 1) {
            memset(seg, 0, kSegment * sizeof *seg);
            for (int64_t c = lo; c <= hi; ++c)
                add_bins(seg, column_segment(c, b), kSegment);
        } else {
            for (int64_t j = last + 1; j <= x; ++j) {
                if (j + half < width)
                    add_bins(seg, column_segment(j + half, b), kSegment);
                if (j - half - 1 >= 0)
                    sub_bins(seg, column_segment(j - half - 1, b), kSegment);
            }
        }
        fine_at[b] = x;
    }

    // The value of rank r (0 = smallest) in the window centred on x.
    int rank(uint32_t r, int32_t x)
    {
        uint32_t below, below_in_segment;
        const int b = rank_bin(coarse, r, &below);
        refresh(b, x);
        return kSegment * b + rank_bin(fine + kSegment * b, r - below, &below_in_segment);
    }
};

void put(ColumnHistogram& h, uint8_t v)
{
    ++h.coarse[v / kSegment];
    ++h.fine[v];
}

void take(ColumnHistogram& h, uint8_t v)
{
    --h.coarse[v / kSegment];
    --h.fine[v];
}

// Output columns per tile.
const int32_t kTile = 256;

// A window reaching past the plane on every side holds the whole plane, as
// any larger one does.
int32_t useful_half(int32_t width, int32_t height, int32_t half)
{
    return std::clamp(half, 0, std::min<int32_t>(MEDIAN_MAX_HALF, std::max(width, height)));
}

// Histogram columns a tile needs: its own and `half` on either side.
size_t tile_columns(int32_t width, int32_t half)
{
    return static_cast<size_t>(std::min<int64_t>(width, int64_t{kTile} + 2 * int64_t{half}));
}

// Output columns x0 .. x1 - 1 of every row.
void median_tile(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                 ptrdiff_t dst_step, int32_t width, int32_t height, int32_t half, int32_t x0,
                 int32_t x1, ColumnHistogram* columns)
{
    const int32_t c0 = static_cast<int32_t>(std::max<int64_t>(int64_t{x0} - half, 0));
    const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x1} + half, width));
    memset(columns, 0, (c1 - c0) * sizeof *columns);
    auto column = [&](int64_t c) -> ColumnHistogram& { return columns[c - c0]; };

    // Before row 0 the columns hold rows 0 .. half - 1; each row then takes
    // out row y - half - 1 and puts in row y + half.
    for (int32_t y = 0; y < std::min(half, height); ++y) {
        const uint8_t* row = src + y * src_stride;
        for (int32_t c = c0; c < c1; ++c)
            put(column(c), row[c]);
    }

    Window win;
    win.columns = columns;
    win.first_column = c0;
    win.width = width;
    win.half = half;
    for (int32_t y = 0; y < height; ++y) {
        const int64_t out_row = static_cast<int64_t>(y) - half - 1;
        const int64_t in_row = static_cast<int64_t>(y) + half;
        const uint8_t* leaving = out_row >= 0 ? src + out_row * src_stride : nullptr;
        const uint8_t* entering = in_row < height ? src + in_row * src_stride : nullptr;
        // A column moves down to this row just before the window first takes it in.
        auto move_down = [&](int64_t c) {
            if (leaving)
                take(column(c), leaving[c]);
            if (entering)
                put(column(c), entering[c]);
        };
        const uint32_t rows = static_cast<uint32_t>(std::min<int64_t>(in_row, height - 1) -
                                                    std::max<int64_t>(out_row + 1, 0) + 1);

        win.start_row();
        // The window at x0 takes columns c0 .. x0 + half; later ones one more each.
        const int64_t first_hi = std::min<int64_t>(int64_t{x0} + half, width - 1);
        for (int64_t c = c0; c <= first_hi; ++c) {
            move_down(c);
            add_bins(win.coarse, column(c).coarse, kCoarse);
        }
        uint8_t* out = dst + y * dst_stride;
        for (int32_t x = x0; x < x1; ++x) {
            if (x > x0) {
                const int64_t c_in = static_cast<int64_t>(x) + half;
                const int64_t c_out = static_cast<int64_t>(x) - half - 1;
                if (c_in < width) {
                    move_down(c_in);
                    add_bins(win.coarse, column(c_in).coarse, kCoarse);
                }
                if (c_out >= 0)
                    sub_bins(win.coarse, column(c_out).coarse, kCoarse);
            }
            const uint32_t cols = static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(x) + half, width - 1) -
                                                        std::max<int64_t>(static_cast<int64_t>(x) - half, 0) + 1);
            const uint32_t count = rows * cols;
            const uint32_t m = count / 2;
            int v;
            if (count % 2)
                v = win.rank(m, x);
            else
                v = (win.rank(m - 1, x) + win.rank(m, x)) / 2;
            out[x * dst_step] = static_cast<uint8_t>(v);
        }
    }
}

} // namespace

size_t median_work_bytes(int32_t width, int32_t height, int32_t half)
{
    if (width <= 0 || height <= 0)
        return sizeof(ColumnHistogram);
    return tile_columns(width, useful_half(width, height, half)) * sizeof(ColumnHistogram);
}

void median_plane(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride,
                  ptrdiff_t dst_step, int32_t width, int32_t height, int32_t half, void* work)
{
    if (width <= 0 || height <= 0)
        return;
    half = useful_half(width, height, half);
    for (int32_t x0 = 0; x0 < width; x0 += std::min(kTile, width - x0))
        median_tile(src, src_stride, dst, dst_stride, dst_step, width, height, half, x0,
                    x0 + std::min(kTile, width - x0), static_cast<ColumnHistogram*>(work));
}
