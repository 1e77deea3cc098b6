// The About box and the manual opener, both owned by a host window.
#pragma once

#include "platform/windows.h"

// Shows dialog 103 modally and returns when it closes.
void kes_about_box(HWND owner);
// Opens "KesTools AE.pdf" in the plug-in's folder with the desktop's reader.
void kes_open_manual(HWND owner);
