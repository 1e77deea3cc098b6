// The host's side of platform/hooks.h: what the plug-ins' Windows stand-ins
// report and what failures they are to inject.
#pragma once

#include "platform/hooks.h"

namespace kes {

KesPlatformHooks& platform_hooks();

} // namespace kes
