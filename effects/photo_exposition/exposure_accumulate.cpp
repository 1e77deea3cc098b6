// Folding a frame into the history, and one render's restart-then-fold.
#include <string.h>

#include <algorithm>

#include "effects/photo_exposition/exposure.h"
#include "effects/photo_exposition/history_block.h"

namespace {

// Rows of the three images: the input, the history (laid out with the
// block's own stride) and the output, each with its own pitch in bytes.
struct Rows {
    const uint8_t* in;
    ptrdiff_t in_pitch;
    uint8_t* history;
    ptrdiff_t history_pitch;
    uint8_t* out;
    ptrdiff_t out_pitch;
};

// "Averige" for frame n > 0: h <- (h * (n - 1) + s) / n. The numerator is
// never negative, so the quotient is h + floor((s - h) / n): it depends on
// the difference d = s - h only, from -255 to 255, and never leaves 0 to 255
// (it is a weighted mean of two bytes).
//
// For n of 256 and more, floor(d / n) is -1 for negative d and 0 otherwise.
// Below 256, d is first made non-negative: u = d + k * n with k = ceil(255 /
// n), at most 765, and floor(u / n) = (u * m) >> 20 with m = ceil(2^20 / n):
// the excess u * (m * n - 2^20) / (n * 2^20) stays under 765 / 2^20, below
// the 1 / n that separates u / n from the next integer for every n < 1370.
// Both forms are integer arithmetic the compiler can vectorise.
struct AverageStep {
    uint32_t k_times_n, m; // for n < 256
    int32_t k;
};

void average_row_small(const uint8_t* __restrict in, uint8_t* __restrict history, uint8_t* __restrict out,
                       int32_t bytes, AverageStep step)
{
    for (int32_t i = 0; i < bytes; ++i) {
        const uint32_t u = in[i] - history[i] + step.k_times_n;
        const uint8_t v = static_cast<uint8_t>(history[i] + static_cast<int32_t>((u * step.m) >> 20) - step.k);
        history[i] = v;
        out[i] = v;
    }
}

void average_row_large(const uint8_t* __restrict in, uint8_t* __restrict history, uint8_t* __restrict out,
                       int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t v = static_cast<uint8_t>(history[i] - (in[i] < history[i]));
        history[i] = v;
        out[i] = v;
    }
}

void lightness_row(const uint8_t* __restrict in, uint8_t* __restrict history, uint8_t* __restrict out,
                   int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t v = std::max(history[i], in[i]);
        history[i] = v;
        out[i] = v;
    }
}

void average(const Rows& r, KesArea area, int64_t n)
{
    AverageStep step = {};
    if (n < 256) {
        const uint32_t nn = static_cast<uint32_t>(n);
        step.k = static_cast<int32_t>((255 + nn - 1) / nn);
        step.k_times_n = static_cast<uint32_t>(step.k) * nn;
        step.m = ((1u << 20) + nn - 1) / nn;
    }
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* in = r.in + y * r.in_pitch;
        uint8_t* history = r.history + y * r.history_pitch;
        uint8_t* out = r.out + y * r.out_pitch;
        if (n < 256)
            average_row_small(in, history, out, 4 * area.width, step);
        else
            average_row_large(in, history, out, 4 * area.width);
    }
}

void lightness(const Rows& r, KesArea area)
{
    for (int32_t y = 0; y < area.height; ++y)
        lightness_row(r.in + y * r.in_pitch, r.history + y * r.history_pitch, r.out + y * r.out_pitch,
                      4 * area.width);
}

void copy_history(const Rows& r, KesArea area)
{
    for (int32_t y = 0; y < area.height; ++y)
        memcpy(r.out + y * r.out_pitch, r.history + y * r.history_pitch, 4 * static_cast<size_t>(area.width));
}

// How many tiles ahead "Moda" asks for the counts it will update: they lie
// where the frame's values say, which no hardware prefetcher guesses.
const int32_t kModePrefetchTiles = 2;

// The count that pixel-channel k (pixel k / 4, channel k % 4) of row j of a
// counts tile raises for value s.
inline uint8_t* tile_count(uint8_t* tile, int32_t j, int32_t k, uint8_t s)
{
    return tile + ((k & 3) * kHistogramEntries + s) * kTilePixels + j * kTileSide + (k >> 2);
}

// Asks for the counts that row j of a whole counts tile will raise for the
// input row `in` (the tile's first pixel), into the second-level cache.
// Each address passes an empty volatile asm: a loop the vectoriser takes
// loses its prefetches, and a function of nothing but prefetches counts as
// free of effects, its calls dropped.
void prefetch_tile_row(const uint8_t* in, uint8_t* tile, int32_t j)
{
    for (int32_t k = 0; k < 4 * kTileSide; ++k) {
        const uint8_t* count = tile_count(tile, j, k, in[k]);
        __asm__ volatile("" : "+r"(count));
        __builtin_prefetch(count, 1, 2);
    }
}

// "Moda" for the pixels of one row of a tile (pixels 0 to n - 1 of its row
// j; the input and output rows start at the tile's first pixel). The mode of
// a pixel-channel is the highest value among those with the largest count.
// A frame raises one count, that of its value s, by one (or not at all at
// 255), so the mode can only stay or become s: s wins when its count now
// exceeds the mode's, or equals it and s is not lower (s being the mode, its
// count is the mode's). The running mode and its count are kept beside the
// counts, so a channel reads one count instead of all 256, and the result
// equals the scan with ties to the higher value. (Before any vote all counts
// are 0, and s's new count of 1 beats the kept 0.) First it asks for the
// counts of the same row of the whole tile `ahead` (null for none), whose
// input row starts at `ahead_in`.
void mode_tile_row(const uint8_t* __restrict in, uint8_t* tile, uint8_t* tile_modes, int32_t j, int32_t n,
                   uint8_t* __restrict out, const uint8_t* ahead_in, uint8_t* ahead)
{
    if (ahead)
        prefetch_tile_row(ahead_in, ahead, j);
    uint8_t* modes = tile_modes + j * kTileSide;
    for (int32_t k = 0; k < 4 * n; ++k) {
        // Without branches: on footage the winner changes too often to guess.
        const int32_t place = (k & 3) * kTilePixels + (k >> 2);
        const uint8_t s = in[k];
        uint8_t& count = *tile_count(tile, j, k, s);
        const uint8_t v = static_cast<uint8_t>(count + (count < 255));
        count = v;
        const uint8_t kept = modes[place], kept_count = modes[4 * kTilePixels + place];
        const bool wins = (v > kept_count) | ((v == kept_count) & (s >= kept));
        const uint8_t mode = wins ? s : kept;
        modes[place] = mode;
        modes[4 * kTilePixels + place] = wins ? v : kept_count;
        out[k] = mode;
    }
}

// Tile by tile, each tile's rows in turn: a tile's counts lie together (see
// history_block.h).
void mode(const Rows& r, uint8_t* history, int64_t height, KesArea area)
{
    for (int32_t y0 = 0; y0 < area.height; y0 += kTileSide) {
        const int32_t rows = std::min(kTileSide, area.height - y0);
        for (int32_t x0 = 0; x0 < area.width; x0 += kTileSide) {
            const int32_t n = std::min(kTileSide, area.width - x0);
            const int32_t x_ahead = x0 + kModePrefetchTiles * kTileSide;
            const bool ahead = x_ahead + kTileSide <= area.width; // a whole tile, or none
            uint8_t* tile = history_tile(history, x0, y0);
            uint8_t* tile_modes = history_tile_modes(history, height, x0, y0);
            for (int32_t j = 0; j < rows; ++j) {
                const uint8_t* in = r.in + (y0 + j) * r.in_pitch;
                mode_tile_row(in + 4 * x0, tile, tile_modes, j, n, r.out + (y0 + j) * r.out_pitch + 4 * x0,
                              in + 4 * x_ahead, ahead ? tile + kModePrefetchTiles * kTileCountBytes : nullptr);
            }
        }
    }
}

} // namespace

void exposure_accumulate(ExposureRecord* rec, int32_t method, int64_t frame, const KesImage& in,
                         const KesImage& out)
{
    if (!rec->history)
        return;
    const int64_t stride = history_stride(rec->history);
    KesArea area = exposure_shared_area(in, out);
    // The history has rec->height rows of `stride` pixels; stay inside it
    // whatever images come.
    area.width = static_cast<int32_t>(std::min<int64_t>(area.width, stride));
    area.height = std::min(area.height, rec->height);
    if (area.width <= 0 || area.height <= 0)
        return;

    const Rows rows = {in.data, in.rowbytes, rec->history, static_cast<ptrdiff_t>(4 * stride), out.data,
                       out.rowbytes};
    switch (method) {
    case EXPOSURE_AVERAGE:
        if (frame > 0)
            average(rows, area, frame);
        else
            copy_history(rows, area);
        break;
    case EXPOSURE_LIGHTNESS:
        if (frame > 0)
            lightness(rows, area);
        else
            copy_history(rows, area);
        break;
    case EXPOSURE_MODE: // every frame votes, whatever its number
        mode(rows, rec->history, rec->height, area);
        break;
    default:
        break;
    }
}

bool exposure_restarts(const ExposureRecord* rec, int32_t method, const KesImage& out,
                       const ExposureTimes& times)
{
    // A record left without its history by a restart that could not get
    // the block is restarted again: a render that folds nothing in must not
    // report success.
    return exposure_image_usable(out) &&
           (rec->width != out.width || rec->height != out.height || rec->method != method ||
            times.current_time == 0 || !rec->history);
}

bool exposure_render(ExposureRecord* rec, int32_t method, const KesImage& in, const KesImage& out,
                     const ExposureTimes& times, void* block)
{
    if (!exposure_image_usable(out))
        return true;
    // In 64 bits: INT32_MIN / -1 has no 32-bit quotient.
    const int64_t frame =
        times.local_time_step != 0 ? static_cast<int64_t>(times.current_time) / times.local_time_step : 0;
    if (exposure_restarts(rec, method, out, times)) {
        if (!exposure_restart(rec, method, in, out, times.total_time, times.local_time_step, block))
            return false;
    }
    exposure_accumulate(rec, method, frame, in, out);
    return true;
}
