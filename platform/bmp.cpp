#include "platform/bmp.h"

#include <stdlib.h>

#include "platform/gdi_internal.h"

namespace {

const size_t kFileHeader = 14;
const size_t kInfoHeader = 40;
const int32_t kMaxSide = 1 << 14; // far above any resource; keeps sizes from overflowing

uint32_t u16(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}

uint32_t u32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

KesBitmap* kes_bitmap_from_bmp(const uint8_t* data, size_t size)
{
    if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    const uint8_t* info = data + kFileHeader;
    uint32_t info_size = u32(info);
    int32_t width = static_cast<int32_t>(u32(info + 4));
    int32_t signed_height = static_cast<int32_t>(u32(info + 8));
    uint32_t planes = u16(info + 12), bpp = u16(info + 14), compression = u32(info + 16);
    uint32_t colors_used = u32(info + 32);
    uint32_t bits_offset = u32(data + 10);
    bool top_down = signed_height < 0;
    int32_t height = top_down ? -signed_height : signed_height;
    if (info_size < kInfoHeader || info_size > size - kFileHeader || planes != 1 || compression != 0)
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        return nullptr;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;

    uint32_t palette_size = 0;
    if (bpp <= 8) {
        palette_size = colors_used ? colors_used : 1u << bpp;
        if (palette_size > 1u << bpp)
            return nullptr;
    }
    const uint8_t* palette = info + info_size;
    size_t stride_in = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
    if (kFileHeader + info_size + 4 * static_cast<size_t>(palette_size) > size || bits_offset > size ||
        stride_in * height > size - bits_offset)
        return nullptr;

    KesBitmap* bitmap = kes_gdi_new_bitmap(width, height);
    if (!bitmap)
        return nullptr;
    bitmap->bits_per_pixel = static_cast<int32_t>(bpp);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + bits_offset + stride_in * (top_down ? y : height - 1 - y);
        uint8_t* out = bitmap->surface.pixels + static_cast<size_t>(y) * bitmap->surface.stride;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            if (bpp == 24) {
                out[0] = row[3 * x];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x + 2];
                continue;
            }
            uint32_t bit = static_cast<uint32_t>(x) * bpp;
            uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            if (index >= palette_size) {
                out[0] = out[1] = out[2] = 0; // not in the palette: black
                continue;
            }
            out[0] = palette[4 * index];
            out[1] = palette[4 * index + 1];
            out[2] = palette[4 * index + 2];
        }
    }
    return bitmap;
}
