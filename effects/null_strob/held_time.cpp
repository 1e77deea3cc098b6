#include "effects/null_strob/held_time.h"

int32_t held_time(int32_t current)
{
    return current < 0 ? 0 : 2 * (current / 2);
}
