// The Windows API as the frame uses it. On Windows this is the real header;
// elsewhere the types come from our stand-ins in platform/.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include "platform/win_types.h"
#endif
