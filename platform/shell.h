// ShellExecuteA, for the "open" action on a file or web address. On Windows
// the real API; elsewhere the target goes to the desktop's opener
// (xdg-open), started directly with the target as its one argument, never
// through a shell, unless the host's desktop takes the request
// (platform/hooks.h).
#pragma once

#include "platform/windows.h"

#if defined(_WIN32)
#include <shellapi.h> // left out of the lean <windows.h>
#else

#define SW_SHOW 5
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// Above 32 when the opener was started (whether it finds something to show
// is its own affair); otherwise an SE_ERR_ code.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show);

#endif
