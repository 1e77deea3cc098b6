#include "frame/about.h"

#include "frame/handlers.h"
#include "frame/module_handle.h"
#include "kes_resource_ids.h"
#include "platform/dialog.h"
#include "platform/shell.h"

namespace {

// OK and Cancel (also Escape and the close box) close the box when clicked;
// the web button opens the maker's site and leaves it open.
INT_PTR CALLBACK about_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE; // focus on the default button
    case WM_COMMAND: {
        WORD id = LOWORD(wparam);
        WORD code = HIWORD(wparam);
        if (id == IDOK || id == IDCANCEL) {
            if (code != 0)
                return TRUE;
            EndDialog(dialog, id);
            return FALSE;
        }
        if (id == KES_IDC_WEB)
            ShellExecuteA(dialog, "open", KES_WEB_ADDRESS, nullptr, nullptr, SW_SHOW);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

void kes_about_box(HWND owner)
{
    DialogBoxParamA(kes_module_handle, MAKEINTRESOURCEA(KES_IDD_ABOUT), owner, about_procedure, 0);
}

// The About box belongs to the host's main window. Whatever the lookup or the
// box reports, the command succeeds: there is nothing the host could do.
PF_Err frame_about(PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    HWND main_window = nullptr;
    in_data->services->get_platform_data(in_data->effect_ref, PF_PlatData_MAIN_WINDOW, &main_window);
    kes_about_box(main_window);
    return PF_Err_NONE;
}
