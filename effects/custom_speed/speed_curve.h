// The speed ramp: how fast the layer plays at an output time, and which
// source time it has reached by then. Pure functions, shared by the render
// and the speed graph of the panel.
//
// Inputs: output time t and output duration T (same units), start and end
// speeds s0 and s1, and the mode value n: n truncated to +1 or -1 selects
// the form that keeps the layer's length (a parabola from s0 to s1 whose
// area over [0, T] is T), anything else the straight ramp that reaches s1
// once a source of length T has been played.
//
// The arguments are single precision on purpose: callers narrow their
// values first, and the results are double, exact to the bit for the
// evaluation order used here.
#pragma once

// Speed at output time t (source time per output time, 1 is normal).
double speed_at(float t, float T, float s0, float s1, float n);

// Source time reached at output time t: the integral of speed_at from 0.
double position_at(float t, float T, float s0, float s1, float n);
