#include "platform/hooks.h"

#include <dlfcn.h>

KesPlatformHooks* kes_platform_hooks_find(void)
{
    static KesPlatformHooks* hooks = [] {
        auto* h = static_cast<KesPlatformHooks*>(dlsym(RTLD_DEFAULT, "kes_platform_hooks"));
        return h && h->size >= sizeof(KesPlatformHooks) ? h : nullptr;
    }();
    return hooks;
}
