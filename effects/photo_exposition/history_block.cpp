#include "effects/photo_exposition/history_block.h"

#include <stddef.h>
#include <string.h>

#include "effects/photo_exposition/exposure.h"

namespace {

// Tiles across a histogram block laid out for `stride`.
uint64_t tiles_across(int64_t stride)
{
    return (static_cast<uint64_t>(stride) + kTileSide - 1) / kTileSide;
}

uint8_t* base_of(const uint8_t* history)
{
    return const_cast<uint8_t*>(history) - kHistoryHeaderBytes;
}

} // namespace

uint64_t history_block_bytes(int32_t method, int64_t stride, int64_t height)
{
    if (stride <= 0 || height <= 0)
        return 0;
    // Every factor is checked before it multiplies, so nothing wraps.
    const uint64_t max = UINT64_MAX < SIZE_MAX ? UINT64_MAX : SIZE_MAX;
    // Whole tiles of counts and modes, or one pixel each.
    const bool tiles = method == EXPOSURE_MODE;
    const uint64_t s = tiles ? tiles_across(stride) : static_cast<uint64_t>(stride);
    const uint64_t h = tiles ? tiles_across(height) : static_cast<uint64_t>(height);
    if (s > max / h)
        return 0;
    const uint64_t units = s * h;
    const uint64_t per_unit = tiles ? kTileCountBytes + kTileModeBytes : 4;
    if (units > (max - kHistoryHeaderBytes) / per_unit)
        return 0;
    return kHistoryHeaderBytes + units * per_unit;
}

uint8_t* history_block_lay_out(void* block, int64_t stride)
{
    memcpy(block, &stride, sizeof stride);
    return static_cast<uint8_t*>(block) + kHistoryHeaderBytes;
}

void* history_block_of(uint8_t* history)
{
    return base_of(history);
}

int64_t history_stride(const uint8_t* history)
{
    int64_t stride;
    memcpy(&stride, base_of(history), sizeof stride);
    return stride;
}

static uint64_t tile_index(const uint8_t* history, int64_t x, int64_t y)
{
    return static_cast<uint64_t>(y / kTileSide) * tiles_across(history_stride(history)) +
           static_cast<uint64_t>(x / kTileSide);
}

uint8_t* history_tile(uint8_t* history, int64_t x, int64_t y)
{
    return history + tile_index(history, x, y) * kTileCountBytes;
}

uint8_t* history_tile_modes(uint8_t* history, int64_t height, int64_t x, int64_t y)
{
    const uint64_t tiles = tiles_across(history_stride(history)) * tiles_across(height);
    return history + tiles * kTileCountBytes + tile_index(history, x, y) * kTileModeBytes;
}

uint8_t* history_count(uint8_t* history, int64_t x, int64_t y, int c, int v)
{
    return history_tile(history, x, y) + (static_cast<uint64_t>(c) * kHistogramEntries + v) * kTilePixels +
           history_tile_place(x, y);
}
