// Modal dialogs: DialogBoxParamA and EndDialog. On Windows the real API;
// elsewhere the dialog procedure runs under the messages of the host's
// desktop (platform/hooks.h), from a dialog template among the module's
// embedded resources.
#pragma once

#include <stdint.h>

#include "platform/windows.h"

#ifdef __cplusplus
extern "C" {
#endif

// A dialog template as it is embedded on systems without Windows
// resources: the fields of a Windows dialog template, in dialog units.
typedef struct KesDialogControl {
    int32_t id;             // -1: none
    const char* class_name; // "Button", "Static"
    uint32_t style;         // window style, with the class's own bits
    const char* text;       // caption; "#n" for a picture control showing bitmap n
    int16_t x, y, cx, cy;
} KesDialogControl;

typedef struct KesDialogTemplate {
    uint32_t style;
    int16_t x, y, cx, cy;
    const char* caption;
    int16_t font_points;
    const char* font_face;
    int32_t control_count;
    const KesDialogControl* controls;
} KesDialogTemplate;

#ifdef __cplusplus
}
#endif

#if !defined(_WIN32)

#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define IDOK 1
#define IDCANCEL 2
#define BN_CLICKED 0

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Runs dialog `name` (MAKEINTRESOURCEA(id)) of the module modally and
// returns the result given to EndDialog; -1 when there is no such dialog.
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);

#endif
