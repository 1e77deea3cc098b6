// Resources of a module, on systems without Windows resources: the build
// embeds one table of them in each plug-in (resources/), and a module handle
// finds the table of its own module only, as Windows finds a module's
// resources through its handle.
#pragma once

#include <stdint.h>

#include "platform/windows.h"

#if !defined(_WIN32)

enum {
    KES_RT_BITMAP = 2, // the data is a BMP file
    KES_RT_DIALOG = 5, // the data is a KesDialogTemplate
};

typedef struct KesResource {
    uint32_t type;
    uint32_t id;
    const void* data;
    uint32_t size; // bytes of data
} KesResource;

typedef struct KesResourceTable {
    int32_t count;
    const KesResource* entries;
} KesResourceTable;

// The build defines one `kes_embedded_resources` table in each binary that
// carries resources (see resources/CMakeLists.txt).

// The data of resource `id` of `type` in `module`, and its size; null when
// the module has no such resource.
const void* kes_find_resource(HMODULE module, uint32_t type, uint32_t id, uint32_t* size);

// The module holding `address` (its load address), or null.
HMODULE kes_module_of(const void* address);

#endif
