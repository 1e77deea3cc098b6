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

struct KesDialogTemplate;

// One window message, as a dialog procedure receives it.
typedef struct KesDialogMessage {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
} KesDialogMessage;

typedef struct KesPlatformHooks {
    uint32_t size; // sizeof(KesPlatformHooks) of the host; fields past it are absent

    // Page allocator (VirtualAlloc / VirtualFree).
    int32_t page_alloc_fail_next; // the next n allocations fail
    int64_t page_blocks_alive;
    int64_t page_bytes_alive;
    uint64_t page_alloc_limit;    // 0: none; larger requests fail

    // Graphics objects made and not yet deleted (device contexts: those of
    // CreateCompatibleDC), and calls given something that is not a live
    // object of the right kind.
    int64_t gdi_fonts_alive;
    int64_t gdi_bitmaps_alive;
    int64_t gdi_dcs_alive;
    int64_t gdi_bad_calls;

    // The desktop the plug-ins talk to: `desktop` is passed back to every
    // callback below. A callback left null keeps the stand-in's own
    // behaviour.
    void* desktop;
    // ShellExecuteA: when set, called instead of starting the desktop's
    // opener; its result is the call's result (above 32: success).
    intptr_t (*shell_execute)(void* desktop, void* owner, const char* verb, const char* file,
                              const char* parameters, const char* directory, int32_t show);
    // Modal dialogs (DialogBoxParamA): `started` when one opens, `next` for
    // each thing the user does (returns 0 when the user does nothing more:
    // the dialog is then closed with its close box), `answered` with the
    // procedure's reply to every message it was sent and whether the dialog
    // has ended. Without `next` a dialog is closed with its close box at once.
    void (*dialog_started)(void* desktop, void* dialog, void* owner, const struct KesDialogTemplate* tmpl);
    int32_t (*dialog_next)(void* desktop, void* dialog, KesDialogMessage* message);
    void (*dialog_answered)(void* desktop, void* dialog, const KesDialogMessage* message,
                            intptr_t answer, int32_t ended);
} KesPlatformHooks;

#ifdef __cplusplus
}
#endif

#if !defined(_WIN32)
// The host's hooks, or null.
KesPlatformHooks* kes_platform_hooks_find(void);
#endif
