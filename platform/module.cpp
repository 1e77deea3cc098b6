#include "platform/module.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

const size_t kPathRoom = 8192;

} // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    char path[kPathRoom];
    if (!module) {
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return 0;
        path[n] = '\0';
    } else {
        Dl_info info;
        if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname || !*info.dli_fname)
            return 0;
        if (info.dli_fname[0] == '/') {
            if (snprintf(path, sizeof path, "%s", info.dli_fname) >= static_cast<int>(sizeof path))
                return 0;
        } else {
            char cwd[kPathRoom];
            if (!getcwd(cwd, sizeof cwd) ||
                snprintf(path, sizeof path, "%s/%s", cwd, info.dli_fname) >= static_cast<int>(sizeof path))
                return 0;
        }
    }
    if (size == 0 || !buffer)
        return 0;
    size_t length = strlen(path);
    size_t copied = length < size ? length : size - 1;
    memcpy(buffer, path, copied);
    buffer[copied] = '\0';
    return length < size ? static_cast<DWORD>(length) : size;
}
