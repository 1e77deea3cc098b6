// Rectangles in the host's 16-bit form.
#pragma once

#include "frame/host_api.h"

// {0, 0, height, width}: the whole of an image of that size. The host's
// rectangles are 16-bit; larger sizes are held at the largest it can say.
inline int16_t kes_rect_side(int32_t v)
{
    return static_cast<int16_t>(v < 0 ? 0 : v > INT16_MAX ? INT16_MAX : v);
}

inline PF_Rect kes_rect_of_size(int32_t width, int32_t height)
{
    PF_Rect r = {0, 0, kes_rect_side(height), kes_rect_side(width)};
    return r;
}

// The whole of a world.
inline PF_Rect kes_world_rect(const PF_EffectWorld& world)
{
    return kes_rect_of_size(world.width, world.height);
}
