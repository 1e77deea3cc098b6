#include "host/canvas.h"

#include <algorithm>

namespace kes {

Canvas::Canvas(int32_t width, int32_t height, uint32_t background)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    int32_t stride = (3 * width + 3) / 4 * 4;
    pixels_.resize(static_cast<size_t>(stride) * height);
    kes_dc_init(&dc_, KesSurface{pixels_.data(), width, height, stride});
    dc_.bk_color = background & 0xFFFFFF;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            set_pixel(x, y, background);
}

Canvas::Canvas(const Canvas& other) : pixels_(other.pixels_), dc_(other.dc_)
{
    dc_.surface.pixels = pixels_.data();
}

Canvas& Canvas::operator=(const Canvas& other)
{
    pixels_ = other.pixels_;
    dc_ = other.dc_;
    dc_.surface.pixels = pixels_.data();
    return *this;
}

uint32_t Canvas::pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return 0xFFFFFFFF;
    const uint8_t* p = pixels_.data() + static_cast<size_t>(y) * dc_.surface.stride + 3 * x;
    return p[0] << 16 | p[1] << 8 | p[2];
}

void Canvas::set_pixel(int32_t x, int32_t y, uint32_t color)
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    uint8_t* p = pixels_.data() + static_cast<size_t>(y) * dc_.surface.stride + 3 * x;
    p[0] = static_cast<uint8_t>(color >> 16);
    p[1] = static_cast<uint8_t>(color >> 8);
    p[2] = static_cast<uint8_t>(color);
}

bool Canvas::same_pixels(const Canvas& other) const
{
    return width() == other.width() && height() == other.height() && pixels_ == other.pixels_;
}

std::vector<uint8_t> Canvas::rgb() const
{
    std::vector<uint8_t> out;
    out.reserve(3 * static_cast<size_t>(width()) * height());
    for (int32_t y = 0; y < height(); ++y)
        for (int32_t x = 0; x < width(); ++x) {
            uint32_t c = pixel(x, y);
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c >> 16));
        }
    return out;
}

} // namespace kes
