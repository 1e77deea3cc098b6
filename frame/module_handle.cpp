#include "frame/module_handle.h"

HINSTANCE kes_module_handle = nullptr;

#if defined(_WIN32)

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        kes_module_handle = instance;
    return TRUE;
}

#else

#include <dlfcn.h>

// The loader's equivalent of the attach notification: runs once when the
// library is loaded. The handle is the library's load address, which
// dladdr maps back to the library's file.
__attribute__((constructor)) static void capture_module_handle()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&capture_module_handle), &info))
        kes_module_handle = info.dli_fbase;
}

#endif
