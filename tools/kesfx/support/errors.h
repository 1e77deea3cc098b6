// How kesfx ends a command that cannot go on: one line for the user and an
// exit status, 2 when the command line itself is wrong, 1 for everything else.
#pragma once

#include <stdexcept>
#include <string>

namespace kesfx {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Failure : std::runtime_error {
    Failure(int code, const std::string& message) : std::runtime_error(message), exit_code(code) {}
    int exit_code;
};

[[noreturn]] inline void usage_error(const std::string& message)
{
    throw Failure(kExitUsage, message);
}

[[noreturn]] inline void fail(const std::string& message)
{
    throw Failure(kExitFailure, message);
}

// A warning on standard error, "kesfx: warning: ...".
void warn(const std::string& message);

// Standard error's lines. A status line (the progress line) is drawn in
// place and left open; a message always starts on a line of its own, below
// an open status line, which the next draw puts back under it. Any thread
// may call these.
void draw_status(const std::string& text);
void end_status(); // ends an open status line
void print_message(const std::string& line); // one line, "kesfx: ..."

} // namespace kesfx
