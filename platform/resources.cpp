#include "platform/resources.h"

#include <dlfcn.h>

// Weak: a binary without resources has no table, and its address is null.
extern "C" __attribute__((weak)) const KesResourceTable kes_embedded_resources;

HMODULE kes_module_of(const void* address)
{
    Dl_info info;
    return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

const void* kes_find_resource(HMODULE module, uint32_t type, uint32_t id, uint32_t* size)
{
    const KesResourceTable* table = &kes_embedded_resources;
    if (!module || !table || kes_module_of(table) != module)
        return nullptr;
    for (int32_t i = 0; i < table->count; ++i) {
        const KesResource& r = table->entries[i];
        if (r.type == type && r.id == id) {
            if (size)
                *size = r.size;
            return r.data;
        }
    }
    return nullptr;
}
