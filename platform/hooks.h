// What a host on a system without Windows can observe and steer in the
// plug-ins' stand-ins for Windows services: counters of what is alive and
// injected failures. The host defines one `kes_platform_hooks` object and
// exports it from its executable; a plug-in finds it at run time and, when
// there is none (any other host), runs the stand-ins plainly.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KesPlatformHooks {
    uint32_t size; // sizeof(KesPlatformHooks) of the host; fields past it are absent

    // Page allocator (VirtualAlloc / VirtualFree).
    int32_t page_alloc_fail_next; // the next n allocations fail
    int64_t page_blocks_alive;
    int64_t page_bytes_alive;
    uint64_t page_alloc_limit;    // 0: none; larger requests fail
} KesPlatformHooks;

#ifdef __cplusplus
}
#endif

#if !defined(_WIN32)
// The host's hooks, or null.
KesPlatformHooks* kes_platform_hooks_find(void);
#endif
