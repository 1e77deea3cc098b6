// The page allocator: VirtualAlloc / VirtualFree. Blocks come zero-filled;
// a failed allocation gives null.
#pragma once

#include "platform/windows.h"

#if !defined(_WIN32)

#include <stddef.h>

typedef size_t SIZE_T;
typedef void* LPVOID;

#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_RELEASE 0x00008000
#define PAGE_READWRITE 0x04

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type);

#endif
