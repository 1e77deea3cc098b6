#include "effects/custom_speed/speed_plan.h"

#include <math.h>

#include "effects/custom_speed/speed_curve.h"

namespace {

const double kBeyond32Bits = 2147483648.0;

int32_t saturate_time(int64_t t)
{
    return t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : static_cast<int32_t>(t);
}

} // namespace

int64_t speed_source_time(double p)
{
    const double x = p + 0.5;
    if (!(x >= 1.0)) // negative, below one after rounding, or NaN
        return 0;
    if (x >= kBeyond32Bits)
        return static_cast<int64_t>(kBeyond32Bits);
    return static_cast<int32_t>(x);
}

SpeedPlan speed_plan(const SpeedTimes& times, const SpeedSettings& settings)
{
    SpeedPlan plan = {SPEED_UNTOUCHED, 0, 0, 0, 0.0f};
    if (times.step == 0)
        return plan;

    // A negative duration is no duration: only the first moment is shown.
    const int32_t total = times.total < 0 ? 0 : times.total;
    const float t = static_cast<float>(times.current);
    const float T = static_cast<float>(total);
    const float n = static_cast<float>(settings.fix);
    const double p = position_at(t, T, settings.start, settings.end, n);

    // The shown time comes from the double position, not its narrowed copy.
    const int64_t c = speed_source_time(p);
    if (c > total) {
        plan.path = SPEED_CLEAR;
        return plan;
    }

    const bool blend = settings.mix > 0 && speed_at(t, T, settings.start, settings.end, n) < 1.0 &&
                       c > 0 && c < total;
    if (!blend) {
        plan.path = SPEED_DIRECT;
        plan.time = static_cast<int32_t>(c);
        return plan;
    }

    // The cross-fade works from the single-precision position. Here
    // 0 < p < total, so pf / step and its whole part stay within 2^31 in
    // magnitude; a negative step makes q, k and the weight negative, and the
    // fade extrapolates beyond frame B.
    const float pf = static_cast<float>(p);
    const double q = static_cast<double>(pf) / times.step;
    const double k = trunc(q);
    const int64_t ki = static_cast<int64_t>(k);
    plan.path = SPEED_BLEND;
    plan.weight = static_cast<float>(q - k);
    plan.time_a = saturate_time(ki * times.step);
    plan.time_b = saturate_time((ki - 1) * times.step); // the frame before, not after
    return plan;
}
