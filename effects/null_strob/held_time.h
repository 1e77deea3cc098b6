// VERA Zuzed's time rule. Knows nothing of the host.
#pragma once

#include <stdint.h>

// The layer time shown at `current`: current with its lowest bit cleared, 0
// for negative times. It is an even number of time units, whatever the frame
// step: with an odd step every second frame shows the one before it.
int32_t held_time(int32_t current);
