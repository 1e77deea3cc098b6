#include "platform/dialog.h"

#include "platform/hooks.h"
#include "platform/resources.h"

namespace {

const uint32_t kDialogMagic = 0x4B444C47; // "KDLG"

// The window of a running dialog: what EndDialog is given.
struct DialogWindow {
    uint32_t magic;
    bool ended;
    INT_PTR result;
};

// Sends one message to the procedure, as the dialog manager would, and
// reports the reply.
INT_PTR deliver(KesPlatformHooks* hooks, DialogWindow* window, DLGPROC procedure, KesDialogMessage m)
{
    INT_PTR answer = procedure(window, m.message, m.wparam, m.lparam);
    if (hooks && hooks->dialog_answered)
        hooks->dialog_answered(hooks->desktop, window, &m, answer, window->ended);
    return answer;
}

// One message and what the dialog manager does after it: a close (the
// close box) that the procedure leaves alone presses the Cancel button.
void dispatch(KesPlatformHooks* hooks, DialogWindow* window, DLGPROC procedure, KesDialogMessage m)
{
    if (!deliver(hooks, window, procedure, m) && m.message == WM_CLOSE && !window->ended)
        deliver(hooks, window, procedure, KesDialogMessage{WM_COMMAND, IDCANCEL | (BN_CLICKED << 16), 0});
}

} // namespace

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM init)
{
    if (!IS_INTRESOURCE(name) || !procedure)
        return -1;
    const void* tmpl = kes_find_resource(module, KES_RT_DIALOG, LOWORD(name), nullptr);
    if (!tmpl)
        return -1;
    KesPlatformHooks* hooks = kes_platform_hooks_find();
    DialogWindow window{kDialogMagic, false, 0};
    if (hooks && hooks->dialog_started)
        hooks->dialog_started(hooks->desktop, &window, owner, static_cast<const KesDialogTemplate*>(tmpl));

    deliver(hooks, &window, procedure, KesDialogMessage{WM_INITDIALOG, 0, init});
    KesDialogMessage m;
    while (!window.ended && hooks && hooks->dialog_next && hooks->dialog_next(hooks->desktop, &window, &m))
        dispatch(hooks, &window, procedure, m);
    // The user has nothing more to do: the close box. A procedure that
    // refuses even that is left, as nobody is there to end it.
    if (!window.ended)
        dispatch(hooks, &window, procedure, KesDialogMessage{WM_CLOSE, 0, 0});
    window.magic = 0;
    return window.result;
}

BOOL EndDialog(HWND handle, INT_PTR result)
{
    DialogWindow* window = static_cast<DialogWindow*>(handle);
    if (!window || window->magic != kDialogMagic)
        return FALSE;
    window->ended = true;
    window->result = result;
    return TRUE;
}
