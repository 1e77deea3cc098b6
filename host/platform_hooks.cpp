#include "host/platform_hooks.h"

// Exported from the host's executable (it links with -rdynamic) so that the
// plug-ins' stand-ins find it. On Windows the plug-ins use the real services
// and nothing looks for it.
#if defined(_WIN32)
#define KES_HOOKS_EXPORT
#else
#define KES_HOOKS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
KES_HOOKS_EXPORT KesPlatformHooks kes_platform_hooks = {
    sizeof(KesPlatformHooks), 0, 0, 0, 0};
}

namespace kes {

KesPlatformHooks& platform_hooks()
{
    return kes_platform_hooks;
}

} // namespace kes
