#include "tools/kesfx/pictures/panel_image.h"

#include <algorithm>
#include <vector>

#include "host/canvas.h"

namespace kesfx {

namespace {

// Where our host puts the panel's rectangle on the surface: far enough down
// that a panel drawing at fixed device coordinates (the speed graph's box
// ends at y 175) stays inside a panel of its registered height.
const int16_t kPanelTop = 30;
// The surface a panel is first drawn on, larger than anything a panel draws.
const int32_t kRoomWidth = 2048, kRoomHeight = 1024;
const uint32_t kProbeBackground = 0x5A3C1E; // any colour other than the canvas's own

const PF_ParamDef* panel_param(const kes::Host& host)
{
    for (size_t i = 1; i < host.params.size(); ++i)
        if (host.params[i].ui_flags & PF_PUI_CONTROL)
            return &host.params[i];
    return nullptr;
}

void draw_on(kes::Host& host, kes::Canvas& canvas, PF_Rect rect)
{
    void* before = host.drawing_context;
    host.drawing_context = canvas.dc();
    host.draw_panel(rect);
    host.drawing_context = before;
}

} // namespace

bool draw_panel(EffectInstance& effect, kes::Image* out)
{
    kes::Host& host = effect.host();
    const PF_ParamDef* param = panel_param(host);
    if (!param)
        return false;
    PF_Rect rect{kPanelTop, 0, static_cast<int16_t>(kPanelTop + param->ui_height), param->ui_width};

    // Drawn twice on different backgrounds, so that every pixel the plug-in
    // sets shows as changed on one of them, whatever its colour: the image
    // keeps the panel's rectangle and everything drawn, cut at the right and
    // bottom only, so image pixel (x, y) stays device coordinate (x, y).
    kes::Canvas canvas(kRoomWidth, kRoomHeight), probe(kRoomWidth, kRoomHeight, kProbeBackground);
    const kes::Canvas blank = canvas;
    draw_on(host, canvas, rect);
    draw_on(host, probe, rect);
    int32_t width = rect.right, height = rect.bottom;
    for (int32_t y = 0; y < kRoomHeight; ++y)
        for (int32_t x = 0; x < kRoomWidth; ++x)
            if (canvas.pixel(x, y) != blank.pixel(x, y) || probe.pixel(x, y) != kProbeBackground) {
                width = std::max(width, x + 1);
                height = std::max(height, y + 1);
            }

    *out = kes::Image::make(width, height);
    std::vector<uint8_t> rgb = canvas.rgb();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* s = &rgb[(static_cast<size_t>(y) * kRoomWidth + x) * 3];
            uint8_t* d = out->px(x, y);
            d[0] = 255;
            d[1] = s[0];
            d[2] = s[1];
            d[3] = s[2];
        }
    return true;
}

} // namespace kesfx
