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
// never negative, so the quotient is floor(h + (s - h) / n) = h + floor((s -
// h) / n): it depends on the difference only, which has 511 values. The
// result never leaves 0 to 255 (it is a weighted mean of two bytes).
void average_row(const uint8_t* __restrict in, uint8_t* __restrict history, uint8_t* __restrict out,
                 int32_t bytes, const int16_t* __restrict step_of_difference)
{
    for (int32_t i = 0; i < bytes; ++i) {
        const int h = history[i];
        const uint8_t v = static_cast<uint8_t>(h + step_of_difference[in[i] - h + 255]);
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

// floor(d / n) for n > 0.
int64_t floor_div(int64_t d, int64_t n)
{
    return d >= 0 ? d / n : -((-d + n - 1) / n);
}

void average(const Rows& r, KesArea area, int64_t n)
{
    int16_t step_of_difference[511];
    for (int d = -255; d <= 255; ++d)
        step_of_difference[d + 255] = static_cast<int16_t>(floor_div(d, n));
    for (int32_t y = 0; y < area.height; ++y)
        average_row(r.in + y * r.in_pitch, r.history + y * r.history_pitch, r.out + y * r.out_pitch,
                    4 * area.width, step_of_difference);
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

// How far ahead "Moda" asks for the counts it will update: their cache lines
// lie 1 KiB apart per pixel at the frame's values, which no hardware
// prefetcher guesses.
const int32_t kModePrefetchPixels = 8;

// "Moda" for one row. The mode of a pixel-channel is the highest value among
// those with the largest count. A frame raises one count, that of its value
// s, by one (or not at all at 255), so the mode can only stay or become s:
// s wins when its count now exceeds the mode's, or equals it and s is not
// lower. (When no count is above 0 yet, s's new count beats them all.) The
// running mode is kept beside the counts, so this equals a scan of all 256
// counts with ties to the higher value.
void mode_row(const uint8_t* __restrict in, uint8_t* __restrict counts, uint8_t* __restrict modes,
              uint8_t* __restrict out, int32_t width)
{
    const int32_t entry_bytes = 4 * kHistogramEntries;
    for (int32_t x = 0; x < width; ++x) {
        if (x + kModePrefetchPixels < width) {
            const uint8_t* ahead = in + 4 * (x + kModePrefetchPixels);
            uint8_t* ahead_counts = counts + entry_bytes * (x + kModePrefetchPixels);
            for (int c = 0; c < 4; ++c)
                __builtin_prefetch(ahead_counts + 4 * ahead[c] + c, 1);
        }
        uint8_t* pixel_counts = counts + entry_bytes * x;
        for (int c = 0; c < 4; ++c) {
            const uint8_t s = in[4 * x + c];
            uint8_t& count = pixel_counts[4 * s + c];
            if (count < 255)
                ++count;
            uint8_t& mode = modes[4 * x + c];
            const uint8_t mode_count = pixel_counts[4 * mode + c];
            if (count > mode_count || (count == mode_count && s >= mode))
                mode = s;
            out[4 * x + c] = mode;
        }
    }
}

void mode(const Rows& r, uint8_t* modes, KesArea area)
{
    const ptrdiff_t counts_pitch = static_cast<ptrdiff_t>(kHistogramEntries) * r.history_pitch;
    for (int32_t y = 0; y < area.height; ++y)
        mode_row(r.in + y * r.in_pitch, r.history + y * counts_pitch, modes + y * r.history_pitch,
                 r.out + y * r.out_pitch, area.width);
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
        mode(rows, history_modes(rec->history, rec->height), area);
        break;
    default:
        break;
    }
}

bool exposure_render(ExposureRecord* rec, int32_t method, const KesImage& in,
                     const KesImage& out, const ExposureTimes& times)
{
    if (!exposure_image_usable(out))
        return true;
    // In 64 bits: INT32_MIN / -1 has no 32-bit quotient.
    const int64_t frame =
        times.local_time_step != 0 ? static_cast<int64_t>(times.current_time) / times.local_time_step : 0;
    if (rec->width != out.width || rec->height != out.height || rec->method != method ||
        times.current_time == 0) {
        if (!exposure_restart(rec, method, in, out, times.total_time, times.local_time_step))
            return false;
    }
    exposure_accumulate(rec, method, frame, in, out);
    return true;
}
