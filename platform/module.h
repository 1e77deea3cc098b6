// GetModuleFileNameA: the full path of a loaded module's file. On Windows
// the real API; elsewhere the path the library was loaded from (made
// absolute), for the handle kept at load (frame/module_handle.h).
#pragma once

#include "platform/windows.h"

#if !defined(_WIN32)

// Copies the path into `buffer` and returns its length. A path that does
// not fit is cut to size - 1 characters, still ended, and the result is
// `size`. 0 when the module is unknown. A null module is the program.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#endif
