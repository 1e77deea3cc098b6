// Redirects one imported function of a loaded module to a function of ours,
// by rewriting the module's import address table: how the battery watches
// what a plug-in asks of Windows (ShellExecuteA, EndDialog) without opening
// anything for real.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// True when `module` imports `function` from `dll` (name compared without
// case) and its entry now points at `replacement`.
bool patch_import(HMODULE module, const char* dll, const char* function, void* replacement);
