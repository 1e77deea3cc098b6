#include <math.h>
#include <stdint.h>

#include <algorithm>

#include "tools/kesfx/pictures/demo_clip.h"

namespace kesfx {

namespace {

uint32_t next_random(uint32_t* state) // xorshift32: fixed, so every run is the same
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

uint8_t clamp_byte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

std::vector<std::shared_ptr<const kes::Image>> make_demo_clip(int w, int h, int frames)
{
    std::vector<std::shared_ptr<const kes::Image>> clip;
    uint32_t rng = 0x9E3779B9u;
    for (int f = 0; f < frames; ++f) {
        kes::Image img = kes::Image::make(w, h);
        double t = frames > 1 ? static_cast<double>(f) / (frames - 1) : 0;
        // A ball bouncing across, a square sliding down, a bar sweeping round.
        double bx = w * (0.15 + 0.7 * fabs(sin(t * M_PI * 1.5))), by = h * 0.35, br = h * 0.16;
        int sx = static_cast<int>(w * (0.55 + 0.3 * t)), sy = static_cast<int>(h * (0.1 + 0.5 * t)),
            ss = h / 5;
        double angle = t * 2 * M_PI, cx = w * 0.25, cy = h * 0.7;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = img.px(x, y);
                int r = 40 + 120 * x / w + static_cast<int>(60 * t);
                int g = 60 + 100 * y / h;
                int b = 160 - 80 * x / w + static_cast<int>(40 * sin(t * 6 + y * 0.05));
                if ((x - bx) * (x - bx) + (y - by) * (y - by) < br * br)
                    r = 250, g = 210, b = 40;
                if (x >= sx && x < sx + ss && y >= sy && y < sy + ss)
                    r = 30, g = 200, b = 90;
                double dx = x - cx, dy = y - cy;
                double along = dx * cos(angle) + dy * sin(angle), across = -dx * sin(angle) + dy * cos(angle);
                if (fabs(across) < 3 && fabs(along) < h * 0.25)
                    r = 240, g = 240, b = 250;
                // Speckle noise for the median filter, light grain everywhere.
                uint32_t n = next_random(&rng);
                int grain = static_cast<int>(n % 5) - 2;
                if (n >> 26 == 0)
                    r = g = b = (n & 0x100) ? 255 : 0;
                p[1] = clamp_byte(r + grain);
                p[2] = clamp_byte(g + grain);
                p[3] = clamp_byte(b + grain);
                // Opaque above, fading towards the bottom right.
                int fade = std::max(0, (x - w / 2) * 255 / (w / 2)) * std::max(0, y - h / 2) / (h / 2);
                p[0] = clamp_byte(255 - fade * 3 / 4);
            }
        clip.push_back(std::make_shared<const kes::Image>(std::move(img)));
    }
    return clip;
}

} // namespace kesfx
