// Windows types for the stand-ins used on systems without Windows.
#pragma once

#include <stdint.h>

typedef void* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* HWND;
typedef void* HDC;
typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
