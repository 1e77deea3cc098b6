#include "platform/virtual_memory.h"

#include <stdint.h>
#include <sys/mman.h>

#include "platform/hooks.h"

namespace {

// Each block starts with one page that records its size, as munmap needs it.
const size_t kHeader = 4096;

} // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect)
{
    if (address || size == 0 || allocation_type != (MEM_RESERVE | MEM_COMMIT) || protect != PAGE_READWRITE)
        return nullptr;
    KesPlatformHooks* hooks = kes_platform_hooks_find();
    if (hooks) {
        if (hooks->page_alloc_fail_next > 0) {
            --hooks->page_alloc_fail_next;
            return nullptr;
        }
        if (hooks->page_alloc_limit && size > hooks->page_alloc_limit)
            return nullptr;
    }
    if (size > SIZE_MAX - kHeader)
        return nullptr;
    void* base = mmap(nullptr, size + kHeader, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *static_cast<size_t*>(base) = size;
    if (hooks) {
        ++hooks->page_blocks_alive;
        hooks->page_bytes_alive += static_cast<int64_t>(size);
    }
    return static_cast<char*>(base) + kHeader;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type)
{
    if (!address || size != 0 || free_type != MEM_RELEASE)
        return FALSE;
    char* base = static_cast<char*>(address) - kHeader;
    size_t block = *reinterpret_cast<size_t*>(base);
    if (munmap(base, block + kHeader) != 0)
        return FALSE;
    if (KesPlatformHooks* hooks = kes_platform_hooks_find()) {
        --hooks->page_blocks_alive;
        hooks->page_bytes_alive -= static_cast<int64_t>(block);
    }
    return TRUE;
}
