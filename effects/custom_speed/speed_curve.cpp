#include "effects/custom_speed/speed_curve.h"

#include <math.h>

namespace {

// v = s0 + L t + Q t^2, p = s0 t + L t^2 / 2 + Q t^3 / 3.
struct Curve {
    double s0, L, Q;
    bool still; // the position never leaves the first moment
};

Curve curve_for(float T, float s0, float s1, float n)
{
    // Two zero speeds (either sign) hold the first moment, whatever else.
    if (s0 == 0.0f && s1 == 0.0f)
        return {0.0, 0.0, 0.0, true};
    // A layer without duration has only its first moment; the coefficients
    // below would divide by zero. A negative duration means no more.
    if (!(T > 0.0f))
        return {0.0, 0.0, 0.0, true};

    // The mode is the truncated value; comparing the truncated double keeps
    // any n (huge, NaN) clear of an undefined integer conversion.
    const double m = trunc(static_cast<double>(n));
    const bool keep_length = m == 1.0 || m == -1.0;

    const double dT = T, d0 = s0, d1 = s1;
    Curve c{d0, 0.0, 0.0, false};
    if (keep_length) {
        const double k = (((d1 + d0) * 0.5 - 1.0) * 6.0) / (dT * dT);
        c.L = (d1 - d0) / dT - k * dT;
        c.Q = k;
    } else {
        // D: the output time a straight ramp needs to play the whole source.
        // s0 + s1 = 0 makes it infinite and the speed constant at s0.
        const double D = (dT + dT) / (d1 + d0);
        c.L = (d1 - d0) / D;
    }
    return c;
}

} // namespace

double speed_at(float t, float T, float s0, float s1, float n)
{
    const Curve c = curve_for(T, s0, s1, n);
    if (c.still)
        return 0.0;
    const double dt = t;
    return (c.Q * dt + c.L) * dt + c.s0;
}

double position_at(float t, float T, float s0, float s1, float n)
{
    const Curve c = curve_for(T, s0, s1, n);
    if (c.still)
        return 0.0;
    // One third as the single-precision value, slightly above 1/3: the
    // positions the layer has always been rendered with.
    const double third = 0.333333343f;
    const double dt = t;
    return dt * (c.s0 + dt * (0.5 * c.L + third * (c.Q * dt)));
}
