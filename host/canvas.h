// A drawing surface our host lends a plug-in for its panel: a device context
// as the plug-ins' graphics stand-ins know it (platform/gdi_objects.h) over a
// 24-bit image the host owns. Hand `dc()` out as Host::drawing_context.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/gdi_objects.h"

namespace kes {

class Canvas {
public:
    // Every pixel `background` (a Windows colour, 0x00BBGGRR). The context
    // starts as a new Windows one, except that opaque text is laid on the
    // background colour.
    Canvas(int32_t width, int32_t height, uint32_t background = 0xC0C0C0);
    Canvas(const Canvas& other);
    Canvas& operator=(const Canvas& other);

    void* dc() { return &dc_; }
    // The context's state: text colour, background mode and colour, the
    // objects selected into it.
    KesDC& context() { return dc_; }

    int32_t width() const { return dc_.surface.width; }
    int32_t height() const { return dc_.surface.height; }
    // A pixel's colour (0x00BBGGRR); 0xFFFFFFFF outside the canvas.
    uint32_t pixel(int32_t x, int32_t y) const;
    void set_pixel(int32_t x, int32_t y, uint32_t color);
    bool same_pixels(const Canvas& other) const;

    // The pixels as red, green, blue bytes, rows top-down, 3 * width bytes
    // each: what a PNG writer takes.
    std::vector<uint8_t> rgb() const;

private:
    std::vector<uint8_t> pixels_;
    KesDC dc_;
};

} // namespace kes
