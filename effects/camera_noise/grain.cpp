#include "effects/camera_noise/grain.h"

#include <string.h>

#include <algorithm>

#include "effects/camera_noise/median.h"
#include "effects/camera_noise/median_histogram.h"
#include "effects/camera_noise/median_network.h"

namespace {

const int kFiltered = 3; // bytes 0, 1 and 2 of a pixel

static_assert(GRAIN_AMOUNT_MAX / 2 <= MEDIAN_MAX_HALF, "every window the slider allows is filtered as it is");

// How a render filters, by the window's size and the level.
enum Engine {
    NOTHING,         // no pixels in common
    NETWORKS,        // small windows: sorting networks on whole pixels
    PIXEL_HISTOGRAM, // large windows: the sliding histogram on whole pixels (vector levels)
    PLANE_HISTOGRAM, // large windows at the plain level: the sliding histogram on each byte's plane
};

// Where each part of the working memory lies, in bytes from its start.
// Every part starts 16-byte aligned.
struct Layout {
    uint64_t bytes = 0; // all the parts so far

    uint64_t take(uint64_t n)
    {
        const uint64_t at = bytes;
        bytes += (n + 15) & ~uint64_t{15};
        return at;
    }
};

// The border of windows wider than the clipped-window networks: four bands
// along the edges, each as wide as the window's reach twice, filtered by the
// sliding histogram as images of their own. A window of a pixel within
// `half` of an edge ends inside that edge's band, so the band clips it just
// as the whole area does.
struct BandPlaces {
    uint64_t top;    // rows 0 .. 2 half - 1, 4 bytes a pixel
    uint64_t bottom; // rows height - 2 half .. height - 1
    uint64_t left;   // columns 0 .. 2 half - 1 of every row
    uint64_t right;  // columns width - 2 half .. width - 1
    uint64_t work;   // the sliding histogram's, for one band at a time
};

// One render's plan, made once from the images, the amount and the level,
// and followed both to size the working memory and to render: the engine,
// its kernels and the place of every part of the memory.
struct Plan {
    Engine engine;
    KesArea area;
    int32_t half;
    KesCpuLevel level;
    MedianNetworkKernels kernels; // NETWORKS
    uint64_t bytes;               // of working memory in all
    // NETWORKS: the row kernels' working memory, the ring of rows held back
    // while the output is over the input, and the border's bands where the
    // networks do not cover it (bands_needed).
    uint64_t network_work, ring;
    bool bands_needed;
    BandPlaces bands;
    // PIXEL_HISTOGRAM: a copy of the input to read when the output is over
    // it (room for which is always taken, so the size depends on the area
    // alone), and the histogram's memory. PLANE_HISTOGRAM: the histogram's
    // memory and the three planes, `plane` bytes apart.
    uint64_t copy, histogram, planes, plane;
};

Plan plan_for(const KesImage& in, const KesImage& out, int32_t amount, KesCpuLevel level)
{
    Plan p = {};
    p.area = kes_shared_area(in, out);
    p.half = amount / 2;
    p.level = level;
    const int32_t w = p.area.width, h = p.area.height, half = p.half;
    if (w == 0)
        return p;
    Layout m;
    p.kernels = median_network_kernels(half, w, level);
    if (h > 2 * half && p.kernels.row) {
        p.engine = NETWORKS;
        p.network_work = m.take(MEDIAN_NETWORK_WORK_BYTES);
        p.ring = m.take((half + 1) * 4 * static_cast<uint64_t>(w));
        p.bands_needed = half > MEDIAN_NETWORK_BORDER_MAX_HALF;
        if (p.bands_needed) {
            const uint64_t reach = 2 * static_cast<uint64_t>(half);
            p.bands.top = m.take(4 * reach * w);
            p.bands.bottom = m.take(4 * reach * w);
            p.bands.left = m.take(4 * reach * h);
            p.bands.right = m.take(4 * reach * h);
            p.bands.work = m.take(std::max(median_histogram_work_bytes(w, 2 * half, half),
                                           median_histogram_work_bytes(2 * half, h, half)));
        }
    } else if (median_histogram_available(half, level)) {
        p.engine = PIXEL_HISTOGRAM;
        p.copy = m.take(4 * static_cast<uint64_t>(w) * h);
        p.histogram = m.take(median_histogram_work_bytes(w, h, half));
    } else {
        p.engine = PLANE_HISTOGRAM;
        p.plane = static_cast<uint64_t>(w) * h;
        p.histogram = m.take(median_work_bytes(w, h, half));
        p.planes = m.take(kFiltered * p.plane);
    }
    p.bytes = m.bytes;
    return p;
}

// Large windows at the plain level: each filtered byte copied out as a
// plane of its own (so the output may even be the input), then the sliding
// histogram on each plane.
void plane_histogram_render(const KesImage& in, const KesImage& out, const Plan& p, uint8_t* work)
{
    const KesArea area = p.area;
    uint8_t* planes = work + p.planes;
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* src = kes_row(in, y);
        uint8_t* dst = kes_row(out, y);
        for (int c = 0; c < kFiltered; ++c) {
            uint8_t* row = planes + c * p.plane + static_cast<uint64_t>(y) * area.width;
            for (int32_t x = 0; x < area.width; ++x)
                row[x] = src[4 * x + c];
        }
        for (int32_t x = 0; x < area.width; ++x)
            dst[4 * x + 3] = src[4 * x + 3];
    }
    for (int c = 0; c < kFiltered; ++c)
        median_plane(planes + c * p.plane, area.width, out.data + c, out.rowbytes, 4, area.width, area.height,
                     p.half, work + p.histogram);
}

// Large windows with vector instructions: the sliding histogram on whole
// pixels, reading the copy when the output is over the input.
void pixel_histogram_render(const KesImage& in, const KesImage& out, const Plan& p, uint8_t* work)
{
    const KesArea area = p.area;
    const uint8_t* src = in.data;
    ptrdiff_t src_stride = in.rowbytes;
    if (kes_areas_overlap(in, out, area)) {
        uint8_t* copy = work + p.copy;
        const size_t row = 4 * static_cast<size_t>(area.width);
        for (int32_t y = 0; y < area.height; ++y)
            memcpy(copy + y * row, kes_row(in, y), row);
        src = copy;
        src_stride = static_cast<ptrdiff_t>(row);
    }
    median_histogram_pixels(src, src_stride, out.data, out.rowbytes, area.width, area.height, p.half,
                            work + p.histogram, p.level);
}

struct Bands {
    const uint8_t* top;
    const uint8_t* bottom;
    const uint8_t* left;
    const uint8_t* right;
};

// Filters the band of columns x0 .. x0 + bw - 1 and rows y0 .. y0 + bh - 1
// into `out` (bw x bh pixels).
void filter_band(const KesImage& in, int32_t x0, int32_t y0, int32_t bw, int32_t bh, const Plan& p, uint8_t* out,
                 uint8_t* work)
{
    median_histogram_pixels(kes_row(in, y0) + 4 * static_cast<ptrdiff_t>(x0), in.rowbytes, out, 4 * bw, bw, bh,
                            p.half, work + p.bands.work, p.level);
}

Bands filter_bands(const KesImage& in, const Plan& p, uint8_t* work)
{
    const KesArea area = p.area;
    const int32_t reach = 2 * p.half;
    filter_band(in, 0, 0, area.width, reach, p, work + p.bands.top, work);
    filter_band(in, 0, area.height - reach, area.width, reach, p, work + p.bands.bottom, work);
    filter_band(in, 0, 0, reach, area.height, p, work + p.bands.left, work);
    filter_band(in, area.width - reach, 0, reach, area.height, p, work + p.bands.right, work);
    return {work + p.bands.top, work + p.bands.bottom, work + p.bands.left, work + p.bands.right};
}

// One pixel of the border: through the networks of clipped windows where
// there are some, else from the bands.
void border_pixel(const KesImage& in, KesArea area, int32_t half, const Bands* bands, int32_t x, int32_t y,
                  uint8_t* out)
{
    const uint8_t* own = kes_row(in, y) + 4 * x;
    if (bands) {
        const int32_t reach = 2 * half;
        const uint8_t* from;
        if (y < half)
            from = bands->top + 4 * (static_cast<ptrdiff_t>(y) * area.width + x);
        else if (y >= area.height - half)
            from = bands->bottom + 4 * (static_cast<ptrdiff_t>(y - (area.height - reach)) * area.width + x);
        else if (x < half)
            from = bands->left + 4 * (static_cast<ptrdiff_t>(y) * reach + x);
        else
            from = bands->right + 4 * (static_cast<ptrdiff_t>(y) * reach + x - (area.width - reach));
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

// Small windows: the sorting networks for the pixels whose window lies
// inside the area, and for the clipped windows of the border where the
// networks cover them. When the output overlaps the input, each output row
// waits in a ring until no later window reads the input row it replaces.
void network_render(const KesImage& in, const KesImage& out, const Plan& p, uint8_t* work)
{
    const KesArea area = p.area;
    const int32_t half = p.half;
    const int32_t side = 2 * half + 1;
    const bool in_place = kes_areas_overlap(in, out, area);
    const size_t row_bytes = 4 * static_cast<size_t>(area.width);
    uint8_t* ring = work + p.ring;
    uint8_t* network_work = work + p.network_work;
    // From the input, before any output row is written.
    Bands bands = {};
    if (p.bands_needed)
        bands = filter_bands(in, p, work);

    const uint8_t* rows[2 * MEDIAN_NETWORK_MAX_HALF + 1];
    for (int32_t y = 0; y < area.height; ++y) {
        uint8_t* dst = in_place ? ring + (y % (half + 1)) * row_bytes : kes_row(out, y);
        const int32_t y0 = std::max(y - half, 0), y1 = std::min(y + half, area.height - 1);
        for (int32_t k = y0; k <= y1; ++k)
            rows[k - y0] = kes_row(in, k);
        int32_t inside_from = half, inside_to = area.width - half; // columns done by a row kernel
        if (y1 - y0 + 1 == side)
            p.kernels.row(rows, dst, area.width, network_work);
        else if (p.kernels.clipped_row)
            p.kernels.clipped_row(rows, y1 - y0 + 1, kes_row(in, y), dst, area.width, network_work);
        else
            inside_from = inside_to = 0;
        for (int32_t x = 0; x < area.width; x = x + 1 == inside_from ? inside_to : x + 1)
            border_pixel(in, area, half, p.bands_needed ? &bands : nullptr, x, y, dst);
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
    return plan_for(in, out, amount, level).bytes;
}

void grain_render(const KesImage& in, const KesImage& out, int32_t amount, void* work, KesCpuLevel level)
{
    const Plan p = plan_for(in, out, amount, level);
    uint8_t* const mem = static_cast<uint8_t*>(work);
    switch (p.engine) {
    case NOTHING:
        return;
    case NETWORKS:
        network_render(in, out, p, mem);
        return;
    case PIXEL_HISTOGRAM:
        pixel_histogram_render(in, out, p, mem);
        return;
    case PLANE_HISTOGRAM:
        plane_histogram_render(in, out, p, mem);
        return;
    }
}
