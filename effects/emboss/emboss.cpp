#include "effects/emboss/emboss.h"

#include <math.h>

namespace {

struct Shading {
    double lt, am, k, s, c;
};

Shading shading_for(const EmbossSettings& settings)
{
    Shading sh;
    if (settings.method == EMBOSS_BUMP) {
        sh.lt = settings.light / 40;
        sh.am = settings.ambient / 50;
    } else {
        sh.lt = settings.light;
        sh.am = settings.ambient / 2;
    }
    sh.k = settings.sensitivity == 0 ? 0.01 : static_cast<double>(settings.sensitivity);
    // The light comes from 1.570796 rad, computed at run time like the rest.
    volatile double angle = 1.570796;
    sh.s = 0.5 * sin(angle);
    sh.c = 0.5 * cos(angle);
    return sh;
}

// The order of operations is part of the result; keep it.
double shade(const Shading& sh, int c, int r, int d)
{
    double dx = r / sh.k - c / sh.k;
    double dy = d / sh.k - c / sh.k;
    double den = (dx + dy) - 1.0;
    if (den == 0.0)
        den = 1.0;
    double f = ((dx / den) * sh.s + (dy / den) * sh.c) - ((-1.0 / den) * (-0.9));
    double q = f * f;
    return (q * q) * sh.lt + sh.am;
}

// Round half up and clamp in floating point, so no out-of-range value ever
// reaches an integer conversion.
uint8_t to_byte(double v)
{
    double t = v + 0.5;
    if (t >= 255.0)
        return 255;
    if (!(t > 0.0)) // also NaN
        return 0;
    return static_cast<uint8_t>(static_cast<int>(t));
}

int sum_rgb(const uint8_t* p)
{
    return p[1] + p[2] + p[3];
}

// Shades one output row from input rows y and y + 1, columns 0 .. w - 2.
void shade_row(const Shading& sh, int32_t method, const uint8_t* row, const uint8_t* below,
               uint8_t* out, int32_t w)
{
    for (int32_t x = 0; x + 1 < w; ++x) {
        const uint8_t* p = row + 4 * x;
        const uint8_t* r = p + 4;
        const uint8_t* d = below + 4 * x;
        uint8_t* o = out + 4 * x;
        switch (method) {
        case EMBOSS_GREY: {
            uint8_t v = to_byte(shade(sh, sum_rgb(p), sum_rgb(r), sum_rgb(d)));
            o[1] = o[2] = o[3] = v;
            break;
        }
        case EMBOSS_PER_CHANNEL:
            for (int ch = 1; ch <= 3; ++ch)
                o[ch] = to_byte(shade(sh, p[ch], r[ch], d[ch]));
            break;
        case EMBOSS_BUMP: {
            double i = shade(sh, sum_rgb(p), sum_rgb(r), sum_rgb(d)) * 0.3333333333333333;
            for (int ch = 1; ch <= 3; ++ch)
                o[ch] = to_byte(p[ch] * i);
            break;
        }
        default:
            return;
        }
    }
}

} // namespace

void emboss_render(const KesImage& in, const KesImage& out, const EmbossSettings& settings)
{
    const KesArea area = kes_shared_area(in, out);
    kes_copy_area(in, out, area);
    const int32_t w = area.width;
    const int32_t h = area.height;

    // Every value read is an input value (the right and lower neighbours are
    // shaded later in the original in-place column order), so shading row by
    // row from the input gives the same bytes.
    const Shading sh = shading_for(settings);
    for (int32_t y = 0; y + 1 < h; ++y)
        shade_row(sh, settings.method, kes_row(in, y), kes_row(in, y + 1), kes_row(out, y), w);
}
