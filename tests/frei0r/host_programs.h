// Running the video tools that host frei0r modules, headless, in a folder
// of their own.
#pragma once

#include <string>
#include <vector>

namespace kes::test {

struct ProgramRun {
    int exit_code = -1;
    std::string err;      // standard error, for failure messages
    bool stalled = false; // killed for writing nothing in time (see Watch)
};

// A program that may hang before it writes anything: killed when `file`
// (in the run's folder) is still empty after `seconds`.
struct Watch {
    std::string file;
    int seconds = 0; // 0: no watch
};

// Runs `argv` (argv[0] looked up in PATH) in `cwd` with `env` added to the
// environment (NAME=VALUE each), output to /dev/null; a run past five
// minutes is killed.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env = {}, const Watch& watch = {});

// argv[0]'s path in PATH, or "".
std::string find_program(const std::string& name);

} // namespace kes::test
