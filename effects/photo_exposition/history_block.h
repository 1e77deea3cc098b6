// The history block: one block of memory per restart, which the caller
// takes (the plug-in from the page allocator) zero-filled and gives back.
//
// The record's `history` points at the layout of its method:
// - history image ("Averige", "Lightness"): 4 bytes per pixel, alpha, red,
//   green, blue, pixel (x, y) at 4 * (y * stride + x): the output's layout;
// - histogram block ("Moda"): tiles of 8 x 8 pixels, row after row of
//   tiles (ceil(stride / 8) to a row, ceil(height / 8) rows). First each
//   tile's counts, 64 KiB a tile: for each channel c (alpha, red, green,
//   blue) and value v, 64 counts, one per pixel of the tile (row by row):
//   how many frames had v in that channel (stopping at 255). Then, in the
//   same order of tiles, each tile's running modes, 64 per channel, and
//   their counts, 64 per channel. A frame raises one count per pixel and
//   channel, at the frame's value: neighbouring pixels of footage mostly
//   share values, in rows and in columns, so the counts a tile raises fill
//   few cache lines and lie in few pages. (Counts tiles of a power of two
//   apart, the modes elsewhere: in the tiles they would shift every tile's
//   counts against the pages and cache sets, which costs more than the
//   second stream.) The running modes let a frame update one count per
//   channel instead of scanning 256.
//
// A header just before the layout remembers the row stride the block was
// laid out with: the output can come back at the same size with another
// stride, and the history must still be addressed as it was built.
#pragma once

#include <stdint.h>

const uint64_t kHistoryHeaderBytes = 64; // keeps the layout cache-line aligned
const uint64_t kHistogramEntries = 256;  // one count per value, per channel
const int32_t kTileSide = 8;             // pixels across and down a tile of a histogram block
const int32_t kTilePixels = kTileSide * kTileSide;
const uint64_t kTileCountBytes = 4 * kHistogramEntries * kTilePixels; // 64 KiB
const uint64_t kTileModeBytes = 8 * kTilePixels;                      // 4 planes of modes, 4 of their counts

// Bytes of a block for `method` at this stride and height, header included;
// 0 when the size cannot be expressed (in 64 bits or in the address space).
uint64_t history_block_bytes(int32_t method, int64_t stride, int64_t height);

// Lays a zero-filled block of history_block_bytes(method, stride, height)
// bytes out for that stride: writes the header and returns the layout's
// address (what the record keeps).
uint8_t* history_block_lay_out(void* block, int64_t stride);

// The block a layout lies in: what is given back.
void* history_block_of(uint8_t* history);

// The row stride, in pixels, the block was laid out with.
int64_t history_stride(const uint8_t* history);

// The counts tile of a histogram block that holds pixel (x, y), and the
// pixel's place in it (0 to 63); value v of channel c at (c * 256 + v) * 64.
uint8_t* history_tile(uint8_t* history, int64_t x, int64_t y);
inline int32_t history_tile_place(int64_t x, int64_t y)
{
    return static_cast<int32_t>((y % kTileSide) * kTileSide + x % kTileSide);
}

// The modes of the tile that holds pixel (x, y) in a histogram block of
// `height` rows: channel c's at c * 64, their counts at (4 + c) * 64.
uint8_t* history_tile_modes(uint8_t* history, int64_t height, int64_t x, int64_t y);

// How many frames had value v in channel c (0 to 3) at pixel (x, y) of a
// histogram block.
uint8_t* history_count(uint8_t* history, int64_t x, int64_t y, int c, int v);
