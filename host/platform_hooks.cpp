#include "host/platform_hooks.h"

namespace {

// Everything zero but the size; constant, so it is set before any code runs.
constexpr KesPlatformHooks fresh_hooks()
{
    KesPlatformHooks hooks{};
    hooks.size = sizeof(KesPlatformHooks);
    return hooks;
}

} // namespace

// Exported from the host's executable (it links with -rdynamic) so that the
// plug-ins' stand-ins find it. On Windows the plug-ins use the real services
// and nothing looks for it.
#if defined(_WIN32)
#define KES_HOOKS_EXPORT
#else
#define KES_HOOKS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
KES_HOOKS_EXPORT KesPlatformHooks kes_platform_hooks = fresh_hooks();
}

namespace kes {

KesPlatformHooks& platform_hooks()
{
    return kes_platform_hooks;
}

} // namespace kes
