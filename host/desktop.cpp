#include "host/desktop.h"

#include <assert.h>

#include "host/platform_hooks.h"

namespace kes {

namespace {

Desktop* of(void* desktop)
{
    return static_cast<Desktop*>(desktop);
}

std::optional<std::string> text(const char* s)
{
    return s ? std::optional<std::string>(s) : std::nullopt;
}

intptr_t shell_execute(void* desktop, void* owner, const char* verb, const char* file, const char* parameters,
                       const char* directory, int32_t show)
{
    of(desktop)->opened.push_back(ShellRequest{owner, text(verb), text(file), text(parameters), text(directory), show});
    return of(desktop)->shell_result;
}

void dialog_started(void* desktop, void* window, void* owner, const KesDialogTemplate* t)
{
    DialogRun run;
    run.window = window;
    run.owner = owner;
    run.caption = t->caption ? t->caption : "";
    run.style = t->style;
    run.x = t->x;
    run.y = t->y;
    run.cx = t->cx;
    run.cy = t->cy;
    run.font_points = t->font_points;
    run.font_face = t->font_face ? t->font_face : "";
    for (int32_t i = 0; i < t->control_count; ++i) {
        const KesDialogControl& c = t->controls[i];
        run.controls.push_back(DialogControl{c.id, c.class_name ? c.class_name : "", c.style, c.text ? c.text : "",
                                             c.x, c.y, c.cx, c.cy});
    }
    of(desktop)->dialogs.push_back(std::move(run));
}

int32_t dialog_next(void* desktop, void*, KesDialogMessage* message)
{
    std::deque<KesDialogMessage>& user = of(desktop)->user;
    if (user.empty())
        return 0;
    *message = user.front();
    user.pop_front();
    return 1;
}

void dialog_answered(void* desktop, void* window, const KesDialogMessage* message, intptr_t answer, int32_t ended)
{
    for (auto it = of(desktop)->dialogs.rbegin(); it != of(desktop)->dialogs.rend(); ++it)
        if (it->window == window) {
            it->answers.push_back(DialogAnswer{*message, answer, ended != 0});
            return;
        }
}

} // namespace

Desktop::Desktop()
{
    KesPlatformHooks& hooks = platform_hooks();
    assert(!hooks.desktop && "one Desktop at a time");
    hooks.desktop = this;
    hooks.shell_execute = shell_execute;
    hooks.dialog_started = dialog_started;
    hooks.dialog_next = dialog_next;
    hooks.dialog_answered = dialog_answered;
}

Desktop::~Desktop()
{
    KesPlatformHooks& hooks = platform_hooks();
    hooks.desktop = nullptr;
    hooks.shell_execute = nullptr;
    hooks.dialog_started = nullptr;
    hooks.dialog_next = nullptr;
    hooks.dialog_answered = nullptr;
}

KesDialogMessage Desktop::command(int32_t id, int32_t code)
{
    return KesDialogMessage{WM_COMMAND, static_cast<uintptr_t>(static_cast<uint16_t>(id)) |
                                            static_cast<uintptr_t>(static_cast<uint16_t>(code)) << 16,
                            0};
}

} // namespace kes
