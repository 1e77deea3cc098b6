// What one output frame of the speed ramp shows: nothing new, a cleared
// frame, one source frame as it is, or a cross-fade of two neighbouring
// source frames. Decided from the layer's times and the settings alone, so
// the glue only has to carry it out with the host's frames.
#pragma once

#include <stdint.h>

struct SpeedSettings {
    float start;   // speed at the layer's first moment
    float end;     // speed at its end (or where the straight ramp gets there)
    int32_t mix;   // > 0: cross-fade neighbouring frames while slower than 1
    int32_t fix;   // mode value of the curve: 1 keeps the layer's length
};

struct SpeedTimes {
    int32_t current; // output time being rendered
    int32_t total;   // the layer's duration
    int32_t step;    // duration of one frame of the layer
};

enum SpeedPath {
    SPEED_UNTOUCHED, // no frame step: the output is left as it is
    SPEED_CLEAR,     // beyond the layer's end: transparent black
    SPEED_DIRECT,    // the layer at `time`
    SPEED_BLEND,     // time_a weighted `weight`, time_b weighted 1 - weight
};

struct SpeedPlan {
    SpeedPath path;
    int32_t time;   // SPEED_DIRECT: the source time
    int32_t time_a; // SPEED_BLEND: the frame at the position, rounded toward zero
    int32_t time_b; // SPEED_BLEND: one frame step before it
    float weight;   // SPEED_BLEND: weight of frame A
};

// The source time shown for a position p: p rounded half up, a negative
// time (and NaN) being the first moment. A position beyond the 32-bit range
// comes back as 2^31, which is beyond any layer's end.
int64_t speed_source_time(double p);

SpeedPlan speed_plan(const SpeedTimes& times, const SpeedSettings& settings);
