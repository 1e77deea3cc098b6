#include "host/image.h"

#include <string.h>

namespace kes {

Image Image::make(int32_t width, int32_t height, int32_t padding)
{
    Image img;
    if (width < 0 || height < 0 || padding < 0)
        return img;
    img.width = width;
    img.height = height;
    img.rowbytes = 4 * width + padding;
    img.bytes.assign(static_cast<size_t>(img.rowbytes) * height, 0);
    return img;
}

PF_EffectWorld Image::world()
{
    PF_EffectWorld w;
    w.data = bytes.empty() ? nullptr : reinterpret_cast<PF_Pixel*>(bytes.data());
    w.rowbytes = rowbytes;
    w.width = width;
    w.height = height;
    return w;
}

bool Image::same_pixels(const Image& other) const
{
    if (width != other.width || height != other.height)
        return false;
    for (int32_t y = 0; y < height; ++y)
        if (memcmp(px(0, y), other.px(0, y), 4 * static_cast<size_t>(width)) != 0)
            return false;
    return true;
}

void Image::fill(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = px(x, y);
            p[0] = a;
            p[1] = r;
            p[2] = g;
            p[3] = b;
        }
}

} // namespace kes
