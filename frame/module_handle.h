// The plug-in's own module, kept from the moment the library is attached; it
// locates the plug-in's resources and its file.
#pragma once

#include "platform/windows.h"

extern HINSTANCE kes_module_handle;
