#include "host/platform_hooks.h"

// Exported from the host's executable (it links with -rdynamic) so that the
// plug-ins' stand-ins find it.
extern "C" {
__attribute__((visibility("default"))) KesPlatformHooks kes_platform_hooks = {
    sizeof(KesPlatformHooks), 0, 0, 0, 0};
}

namespace kes {

KesPlatformHooks& platform_hooks()
{
    return kes_platform_hooks;
}

} // namespace kes
