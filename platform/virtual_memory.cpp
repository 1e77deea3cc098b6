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
        // Plug-in instances may run on several threads at once: the hooks'
        // counters change atomically.
        int32_t fail = __atomic_load_n(&hooks->page_alloc_fail_next, __ATOMIC_RELAXED);
        while (fail > 0)
            if (__atomic_compare_exchange_n(&hooks->page_alloc_fail_next, &fail, fail - 1, false, __ATOMIC_RELAXED,
                                            __ATOMIC_RELAXED))
                return nullptr;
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
        __atomic_fetch_add(&hooks->page_blocks_alive, 1, __ATOMIC_RELAXED);
        __atomic_fetch_add(&hooks->page_bytes_alive, static_cast<int64_t>(size), __ATOMIC_RELAXED);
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
        __atomic_fetch_sub(&hooks->page_blocks_alive, 1, __ATOMIC_RELAXED);
        __atomic_fetch_sub(&hooks->page_bytes_alive, static_cast<int64_t>(block), __ATOMIC_RELAXED);
    }
    return TRUE;
}
