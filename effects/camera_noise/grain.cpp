#include "effects/camera_noise/grain.h"

#include <string.h>

#include <algorithm>

#include "effects/camera_noise/median.h"
#include "effects/camera_noise/median_histogram.h"
#include "effects/camera_noise/median_network.h"

namespace {

const int kFiltered = 3; // bytes 0, 1 and 2 of a pixel

static_assert(GRAIN_AMOUNT_MAX / 2 <= MEDIAN_MAX_HALF, "every window the slider allows is filtered as it is");

uint64_t histogram_work_bytes(KesArea area, int32_t half)
{
    const uint64_t plane = static_cast<uint64_t>(area.width) * static_cast<uint64_t>(area.height);
    return median_work_bytes(area.width, area.height, half) + kFiltered * plane;
}

// Large windows: each filtered byte copied out as a plane of its own (so the
// output may even be the input), then the sliding histogram on each plane.
void histogram_render(const KesImage& in, const KesImage& out, KesArea area, int32_t half, void* work)
{
    // The median's column histograms at the start of the working memory,
    // then the planes.
    const uint64_t plane = static_cast<uint64_t>(area.width) * static_cast<uint64_t>(area.height);
    uint8_t* planes = static_cast<uint8_t*>(work) + median_work_bytes(area.width, area.height, half);

    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* src = kes_row(in, y);
        uint8_t* dst = kes_row(out, y);
        for (int c = 0; c < kFiltered; ++c) {
            uint8_t* p = planes + c * plane + static_cast<uint64_t>(y) * area.width;
            for (int32_t x = 0; x < area.width; ++x)
                p[x] = src[4 * x + c];
        }
        for (int32_t x = 0; x < area.width; ++x)
            dst[4 * x + 3] = src[4 * x + 3];
    }
    for (int c = 0; c < kFiltered; ++c)
        median_plane(planes + c * plane, area.width, out.data + c, out.rowbytes, 4, area.width,
                     area.height, half, work);
}

bool overlaps(const KesImage& a, const KesImage& b, KesArea area)
{
    const uint8_t* a_end = kes_row(a, area.height - 1) + 4 * static_cast<size_t>(area.width);
    const uint8_t* b_end = kes_row(b, area.height - 1) + 4 * static_cast<size_t>(area.width);
    return a.data < b_end && b.data < a_end;
}

uint64_t round16(uint64_t n)
{
    return (n + 15) & ~uint64_t{15};
}

// Large windows with vector instructions: the sliding histogram on whole
// pixels, reading a copy of the input when the output is over it (room for
// which is always asked for, so the size depends on the area alone).
uint64_t pixels_histogram_work_bytes(KesArea area, int32_t half)
{
    const uint64_t copy = 4 * static_cast<uint64_t>(area.width) * area.height;
    return round16(copy) + median_histogram_work_bytes(area.width, area.height, half);
}

void pixels_histogram_render(const KesImage& in, const KesImage& out, KesArea area, int32_t half, KesCpuLevel level,
                             uint8_t* work)
{
    const uint8_t* src = in.data;
    ptrdiff_t src_stride = in.rowbytes;
    if (overlaps(in, out, area)) {
        const size_t row = 4 * static_cast<size_t>(area.width);
        for (int32_t y = 0; y < area.height; ++y)
            memcpy(work + y * row, kes_row(in, y), row);
        src = work;
        src_stride = static_cast<ptrdiff_t>(row);
    }
    work += round16(4 * static_cast<uint64_t>(area.width) * area.height);
    median_histogram_pixels(src, src_stride, out.data, out.rowbytes, area.width, area.height, half, work, level);
}

// The border of windows wider than the clipped-window networks: four bands
// along the edges, each as wide as the window's reach twice, filtered by the
// sliding histogram as images of their own. A window of a pixel within
// `half` of an edge ends inside that edge's band, so the band clips it just
// as the whole area does.
struct Bands {
    uint8_t* top;    // rows 0 .. 2 half - 1, 4 bytes a pixel
    uint8_t* bottom; // rows height - 2 half .. height - 1
    uint8_t* left;   // columns 0 .. 2 half - 1 of every row
    uint8_t* right;  // columns width - 2 half .. width - 1
};

uint64_t bands_bytes(KesArea area, int32_t half)
{
    const uint64_t reach = 2 * static_cast<uint64_t>(half);
    const uint64_t rows_px = reach * area.width, columns_px = reach * area.height;
    const uint64_t work = std::max(median_histogram_work_bytes(area.width, 2 * half, half),
                                   median_histogram_work_bytes(2 * half, area.height, half));
    return 2 * round16(4 * rows_px) + 2 * round16(4 * columns_px) + round16(work);
}

// Filters the band of columns x0 .. x0 + bw - 1 and rows y0 .. y0 + bh - 1
// into `out` (bw x bh pixels).
void filter_band(const KesImage& in, int32_t x0, int32_t y0, int32_t bw, int32_t bh, int32_t half, uint8_t* out,
                 void* work, KesCpuLevel level)
{
    median_histogram_pixels(kes_row(in, y0) + 4 * static_cast<ptrdiff_t>(x0), in.rowbytes, out, 4 * bw, bw, bh, half,
                            work, level);
}

Bands filter_bands(const KesImage& in, KesArea area, int32_t half, uint8_t* mem, KesCpuLevel level)
{
    const int32_t reach = 2 * half;
    const uint64_t rows_px = static_cast<uint64_t>(reach) * area.width;
    const uint64_t columns_px = static_cast<uint64_t>(reach) * area.height;
    Bands b;
    b.top = mem;
    b.bottom = b.top + round16(4 * rows_px);
    b.left = b.bottom + round16(4 * rows_px);
    b.right = b.left + round16(4 * columns_px);
    void* work = b.right + round16(4 * columns_px);
    filter_band(in, 0, 0, area.width, reach, half, b.top, work, level);
    filter_band(in, 0, area.height - reach, area.width, reach, half, b.bottom, work, level);
    filter_band(in, 0, 0, reach, area.height, half, b.left, work, level);
    filter_band(in, area.width - reach, 0, reach, area.height, half, b.right, work, level);
    return b;
}

// One pixel of the border: through the networks of clipped windows where
// there are some, else from the bands.
void border_pixel(const KesImage& in, KesArea area, int32_t half, const Bands& bands, int32_t x, int32_t y,
                  uint8_t* out)
{
    const uint8_t* own = kes_row(in, y) + 4 * x;
    if (half > MEDIAN_NETWORK_BORDER_MAX_HALF) {
        const int32_t reach = 2 * half;
        const uint8_t* from;
        if (y < half)
            from = bands.top + 4 * (static_cast<ptrdiff_t>(y) * area.width + x);
        else if (y >= area.height - half)
            from = bands.bottom + 4 * (static_cast<ptrdiff_t>(y - (area.height - reach)) * area.width + x);
        else if (x < half)
            from = bands.left + 4 * (static_cast<ptrdiff_t>(y) * reach + x);
        else
            from = bands.right + 4 * (static_cast<ptrdiff_t>(y) * reach + x - (area.width - reach));
        memcpy(out + 4 * x, from, 3);
        out[4 * x + 3] = own[3];
        return;
    }
    const int32_t y0 = std::max(y - half, 0), y1 = std::min(y + half, area.height - 1);
    const uint8_t* rows[2 * MEDIAN_NETWORK_BORDER_MAX_HALF + 1];
    for (int32_t k = y0; k <= y1; ++k)
        rows[k - y0] = kes_row(in, k);
    median_network_pixel(rows, y1 - y0 + 1, std::max(x - half, 0), std::min(x + half, area.width - 1), own,
                         out + 4 * x);
}

// The networks' working memory, the ring of rows for an output over the
// input, and the bands of the border where they are needed.
uint64_t network_work_bytes(KesArea area, int32_t half)
{
    const uint64_t ring = (half + 1) * 4 * static_cast<uint64_t>(area.width);
    const uint64_t bands = half > MEDIAN_NETWORK_BORDER_MAX_HALF ? bands_bytes(area, half) : 0;
    return round16(MEDIAN_NETWORK_WORK_BYTES) + round16(ring) + bands;
}

// Small windows: the sorting networks for the pixels whose window lies
// inside the area, and for the clipped windows of the border where the
// networks cover them. When the output overlaps the input, each output row
// waits in a ring until no later window reads the input row it replaces.
void network_render(const KesImage& in, const KesImage& out, KesArea area, int32_t half,
                    const MedianNetworkKernels& kernels, KesCpuLevel level, uint8_t* work)
{
    const int32_t side = 2 * half + 1;
    const bool in_place = overlaps(in, out, area);
    const size_t row_bytes = 4 * static_cast<size_t>(area.width);
    uint8_t* ring = work + round16(MEDIAN_NETWORK_WORK_BYTES);
    // From the input, before any output row is written.
    Bands bands = {};
    if (half > MEDIAN_NETWORK_BORDER_MAX_HALF)
        bands = filter_bands(in, area, half, ring + round16((half + 1) * row_bytes), level);

    const uint8_t* rows[2 * MEDIAN_NETWORK_MAX_HALF + 1];
    for (int32_t y = 0; y < area.height; ++y) {
        uint8_t* dst = in_place ? ring + (y % (half + 1)) * row_bytes : kes_row(out, y);
        const int32_t y0 = std::max(y - half, 0), y1 = std::min(y + half, area.height - 1);
        for (int32_t k = y0; k <= y1; ++k)
            rows[k - y0] = kes_row(in, k);
        int32_t inside_from = half, inside_to = area.width - half; // columns done by a row kernel
        if (y1 - y0 + 1 == side)
            kernels.row(rows, dst, area.width, work);
        else if (kernels.clipped_row)
            kernels.clipped_row(rows, y1 - y0 + 1, kes_row(in, y), dst, area.width, work);
        else
            inside_from = inside_to = 0;
        for (int32_t x = 0; x < area.width; x = x + 1 == inside_from ? inside_to : x + 1)
            border_pixel(in, area, half, bands, x, y, dst);
        if (in_place && y >= half)
            memcpy(kes_row(out, y - half), ring + ((y - half) % (half + 1)) * row_bytes, row_bytes);
    }
    if (in_place)
        for (int32_t y = std::max(area.height - half, 0); y < area.height; ++y)
            memcpy(kes_row(out, y), ring + (y % (half + 1)) * row_bytes, row_bytes);
}

} // namespace

uint64_t grain_work_bytes(const KesImage& in, const KesImage& out, int32_t amount, KesCpuLevel level)
{
    const KesArea area = kes_shared_area(in, out);
    if (area.width == 0)
        return 0;
    const int32_t half = amount / 2;
    if (area.height > 2 * half && median_network_kernels(half, area.width, level).row)
        return network_work_bytes(area, half);
    if (median_histogram_available(half, level))
        return pixels_histogram_work_bytes(area, half);
    return histogram_work_bytes(area, half);
}

void grain_render(const KesImage& in, const KesImage& out, int32_t amount, void* work, KesCpuLevel level)
{
    const KesArea area = kes_shared_area(in, out);
    if (area.width == 0)
        return;
    const int32_t half = amount / 2;
    const MedianNetworkKernels kernels = median_network_kernels(half, area.width, level);
    if (area.height > 2 * half && kernels.row) {
        network_render(in, out, area, half, kernels, level, static_cast<uint8_t*>(work));
        return;
    }
    if (median_histogram_available(half, level)) {
        pixels_histogram_render(in, out, area, half, level, static_cast<uint8_t*>(work));
        return;
    }
    histogram_render(in, out, area, half, work);
}
