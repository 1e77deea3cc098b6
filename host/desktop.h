// The desktop the plug-ins' stand-ins talk to while a Desktop lives: what
// they would open with the shell, the modal dialogs they run, and what the
// user does in those dialogs. Without one, the stand-ins open files for real
// and close every dialog at once.
#pragma once

#include <stdint.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/hooks.h"

namespace kes {

struct ShellRequest {
    void* owner = nullptr;
    std::optional<std::string> verb, file, parameters, directory; // nullopt: passed as null
    int32_t show = 0;
};

struct DialogControl {
    int32_t id = 0;
    std::string class_name;
    uint32_t style = 0;
    std::string text;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogAnswer {
    KesDialogMessage message{};
    intptr_t answer = 0; // the procedure's reply
    bool ended = false;  // the dialog had ended after it
};

struct DialogRun {
    void* window = nullptr; // the dialog's window while it ran
    void* owner = nullptr;
    // The template it was made from.
    std::string caption;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int16_t font_points = 0;
    std::string font_face;
    std::vector<DialogControl> controls;
    // Every message the procedure was sent, in order, with its reply.
    std::vector<DialogAnswer> answers;
};

class Desktop {
public:
    // Takes over the platform hooks' desktop; one at a time.
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    std::vector<ShellRequest> opened;
    intptr_t shell_result = 42; // what ShellExecuteA returns (above 32: success)

    std::vector<DialogRun> dialogs;
    // What the user does in dialogs, in order, taken by whichever dialog
    // runs; when it runs out, the dialog's close box is pressed.
    std::deque<KesDialogMessage> user;

    // WM_COMMAND from control `id` with notification `code`.
    static KesDialogMessage command(int32_t id, int32_t code = 0);
};

} // namespace kes
