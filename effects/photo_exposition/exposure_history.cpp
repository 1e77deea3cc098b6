// The record's life: creation, restart and release of its history.
#include <string.h>

#include <algorithm>

#include "effects/photo_exposition/exposure.h"
#include "effects/photo_exposition/history_block.h"

namespace {

const int64_t kMaxFrameLimit = 256;

// Lays down one vote per channel for the frame's value at every pixel of
// the shared area, and makes that value each pixel-channel's mode, with a
// count of 1. The block is zero-filled by the allocator, so the other
// counts are 0 already (writing zeros again would commit every page of a
// block that can be gigabytes).
void seed_histogram(uint8_t* history, int64_t height, const KesImage& in, KesArea area)
{
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* src = kes_row(in, y);
        for (int32_t x = 0; x < area.width; ++x) {
            uint8_t* tile = history_tile(history, x, y);
            uint8_t* modes = history_tile_modes(history, height, x, y);
            const int32_t place = history_tile_place(x, y);
            for (int c = 0; c < 4; ++c) {
                const uint8_t s = src[4 * x + c];
                tile[(c * kHistogramEntries + s) * kTilePixels + place] = 1;
                modes[c * kTilePixels + place] = s;
                modes[(4 + c) * kTilePixels + place] = 1;
            }
        }
    }
}

void copy_frame(uint8_t* history, int64_t stride, const KesImage& in, KesArea area)
{
    for (int32_t y = 0; y < area.height; ++y)
        memcpy(history + 4 * (y * stride), kes_row(in, y),
               4 * static_cast<size_t>(area.width));
}

} // namespace

bool exposure_image_usable(const KesImage& img)
{
    return img.data && img.width > 0 && img.height > 0 && img.rowbytes / 4 >= img.width;
}

KesArea exposure_shared_area(const KesImage& in, const KesImage& out)
{
    if (!exposure_image_usable(in) || !exposure_image_usable(out))
        return {0, 0};
    return kes_shared_area(in, out);
}

void exposure_record_init(ExposureRecord* rec)
{
    rec->width = 0;
    rec->height = 0;
    rec->frame_limit = 0;
    rec->method = EXPOSURE_NO_HISTORY;
    rec->history = nullptr;
}

void* exposure_take_history(ExposureRecord* rec)
{
    void* block = rec->history ? history_block_of(rec->history) : nullptr;
    rec->history = nullptr;
    return block;
}

void* exposure_release(ExposureRecord* rec)
{
    void* block = exposure_take_history(rec);
    rec->width = 0;
    rec->height = 0;
    rec->method = 0;
    rec->frame_limit = 0;
    return block;
}

uint64_t exposure_history_bytes(int32_t method, const KesImage& out)
{
    return history_block_bytes(method, out.rowbytes / 4, out.height);
}

bool exposure_restart(ExposureRecord* rec, int32_t method, const KesImage& in, const KesImage& out,
                      int32_t total_time, int32_t local_time_step, void* block)
{
    rec->width = out.width;
    rec->height = out.height;
    rec->method = method;
    if (local_time_step != 0) {
        // In 64 bits: INT32_MIN / -1 has no 32-bit quotient.
        const int64_t frames = static_cast<int64_t>(total_time) / local_time_step;
        rec->frame_limit = static_cast<int32_t>(std::min(frames, kMaxFrameLimit));
    }

    if (!block)
        return false;
    const int64_t stride = out.rowbytes / 4;
    uint8_t* history = history_block_lay_out(block, stride);
    rec->history = history;

    const KesArea area = exposure_shared_area(in, out);
    if (method == EXPOSURE_MODE)
        seed_histogram(history, out.height, in, area);
    else
        copy_frame(history, stride, in, area);
    return true;
}
