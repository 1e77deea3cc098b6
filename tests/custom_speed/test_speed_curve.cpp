// The speed ramp's two curves and the source time taken from a position.
#include <math.h>

#include <limits>

#include <gtest/gtest.h>

#include "effects/custom_speed/speed_curve.h"
#include "effects/custom_speed/speed_plan.h"

namespace {

const float kFix = 1.0f, kLinear = 0.0f;

// Values from the ramp 0.5 -> 2 over 100 time units, in both forms. The
// fixed-length positions carry the single-precision third's excess
// (5.05 + 1.49e-9, 100 + 1.5e-6); the pinned bits are the exact results of
// the evaluation order, which later code must not change.
TEST(SpeedCurve, WorkedRamp)
{
    struct Case {
        const char* what;
        float n, t;
        double v, p;
    } cases[] = {
        {"fixed, start", kFix, 0, 0.5, 0.0},
        {"fixed, t 10", kFix, 10, 0.515, 0x1.43333334cccccp+2},
        {"fixed, end", kFix, 100, 2.0, 0x1.90000064p+6},
        {"linear, t 50", kLinear, 50, 1.4375, 48.4375},
        {"linear, at D", kLinear, 80, 2.0, 100.0},
        {"linear, at T", kLinear, 100, 2.375, 143.75}, // s0 + (s1^2 - s0^2) / 2, not s1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(speed_at(c.t, 100, 0.5f, 2.0f, c.n), c.v);
        EXPECT_EQ(position_at(c.t, 100, 0.5f, 2.0f, c.n), c.p);
    }
    EXPECT_NEAR(position_at(10, 100, 0.5f, 2.0f, kFix), 5.05000000149, 1e-11);
    EXPECT_NEAR(position_at(100, 100, 0.5f, 2.0f, kFix), 100.0000015, 1e-7);
}

TEST(SpeedCurve, ModeIsTheTruncatedValue)
{
    const float fixed_like[] = {1.0f, -1.0f, 1.9f, -1.5f};
    const float linear_like[] = {0.0f, 2.0f, 0.99f, -2.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
    for (float n : fixed_like) {
        SCOPED_TRACE(n);
        EXPECT_EQ(speed_at(10, 100, 0.5f, 2.0f, n), speed_at(10, 100, 0.5f, 2.0f, kFix));
        EXPECT_EQ(position_at(10, 100, 0.5f, 2.0f, n), position_at(10, 100, 0.5f, 2.0f, kFix));
    }
    for (float n : linear_like) {
        SCOPED_TRACE(n);
        EXPECT_EQ(speed_at(50, 100, 0.5f, 2.0f, n), 1.4375);
        EXPECT_EQ(position_at(50, 100, 0.5f, 2.0f, n), 48.4375);
    }
}

// Curves that stay put or play at a constant speed, for several t.
TEST(SpeedCurve, ConstantCurves)
{
    for (float n : {kFix, kLinear}) {
        for (float t : {0.0f, 1.0f, 37.0f, 100.0f, 250.0f}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " t " << t);
            EXPECT_EQ(speed_at(t, 100, 1, 1, n), 1.0);
            EXPECT_EQ(position_at(t, 100, 1, 1, n), t);
            // Two zero speeds, of either sign, hold the first moment.
            EXPECT_EQ(speed_at(t, 100, 0.0f, -0.0f, n), 0.0);
            EXPECT_EQ(position_at(t, 100, -0.0f, 0.0f, n), 0.0);
        }
    }
    // Speeds that cancel out: the straight ramp would take forever, so the
    // speed stays at s0 and the position runs backwards.
    for (float t : {0.0f, 37.0f, 100.0f}) {
        EXPECT_EQ(speed_at(t, 100, -1, 1, kLinear), -1.0);
        EXPECT_EQ(position_at(t, 100, -1, 1, kLinear), -static_cast<double>(t));
    }
}

// A layer without duration (or a negative one) has only its first moment:
// no division by zero, no infinite or NaN result.
TEST(SpeedCurve, NoDurationHoldsTheFirstMoment)
{
    for (float T : {0.0f, -0.0f, -100.0f, std::numeric_limits<float>::quiet_NaN()})
        for (float n : {kFix, kLinear}) {
            SCOPED_TRACE(testing::Message() << "T " << T << " n " << n);
            EXPECT_EQ(speed_at(10, T, 0.5f, 2.0f, n), 0.0);
            EXPECT_EQ(position_at(10, T, 0.5f, 2.0f, n), 0.0);
        }
}

TEST(SpeedSourceTime, RoundsHalfUpWithinTheLayer)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int64_t beyond = int64_t(1) << 31;
    struct Case {
        double p;
        int64_t c;
    } cases[] = {
        {0.0, 0}, {0.49, 0}, {0.5, 1}, {4.4999998807907104, 4}, {-3.7, 0}, {-0.6, 0},
        {nan, 0}, {-inf, 0}, {-1e300, 0},
        {2147483646.4, 2147483646}, {2147483646.5, 2147483647}, {2147483647.0, 2147483647},
        {2147483647.5, beyond}, {1e300, beyond}, {inf, beyond},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speed_source_time(c.p), c.c) << c.p;
}

} // namespace
