#include "platform/shell.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hooks.h"

namespace {

const size_t kPathRoom = 4096;

HINSTANCE result(intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

// The full path of `program` on PATH, in `out`; false when there is none.
bool find_program(const char* program, char* out, size_t room)
{
    const char* path = getenv("PATH");
    while (path && *path) {
        const char* end = strchr(path, ':');
        size_t length = end ? static_cast<size_t>(end - path) : strlen(path);
        if (length > 0 && snprintf(out, room, "%.*s/%s", static_cast<int>(length), path, program) < static_cast<int>(room) &&
            access(out, X_OK) == 0)
            return true;
        path = end ? end + 1 : nullptr;
    }
    return false;
}

// Starts `program` with `argument`, detached: the program is a grandchild,
// adopted by the system, so nothing is left for the host to reap.
bool start_detached(const char* program, const char* argument, const char* directory)
{
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (fork() == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            if (directory && *directory && chdir(directory) != 0)
                _exit(127);
            char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
            execv(program, argv);
            _exit(127);
        }
        _exit(0);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show)
{
    if (KesPlatformHooks* hooks = kes_platform_hooks_find())
        if (hooks->shell_execute)
            return result(hooks->shell_execute(hooks->desktop, owner, verb, file, parameters, directory, show));
    if (verb && strcmp(verb, "open") != 0)
        return result(SE_ERR_NOASSOC);
    if (!file || !*file)
        return result(SE_ERR_FNF);
    // A bare "www." address is a web address to Windows' shell too.
    char target[kPathRoom];
    if (snprintf(target, sizeof target, "%s%s", strncmp(file, "www.", 4) == 0 ? "http://" : "", file) >=
        static_cast<int>(sizeof target))
        return result(SE_ERR_FNF);
    char opener[kPathRoom];
    if (!find_program("xdg-open", opener, sizeof opener))
        return result(SE_ERR_NOASSOC);
    return result(start_detached(opener, target, directory) ? 42 : SE_ERR_NOASSOC);
}
