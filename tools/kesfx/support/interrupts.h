// Signals that end a process (SIGINT, SIGTERM, SIGHUP, SIGPIPE and the
// others whose default is to terminate), caught from the start of main:
// the first asks a render to stop at its next frame, which removes what it
// wrote; a second ends the process at once, after removing the temporary
// files (temp_files.h). Signals ignored when kesfx started (nohup) stay
// ignored.
#pragma once

#include <string>

namespace kesfx {

void catch_signals();

// The signal that asked for a stop, or 0.
int interrupted();

// Ends a command that was asked to stop, saying what became of its work:
// the exit status is 128 plus the signal's number, as a shell reports a
// process ended by it.
[[noreturn]] void stop_for_signal(const std::string& outcome = "nothing was written");

} // namespace kesfx
