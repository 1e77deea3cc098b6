// The layout of the graphics stand-ins' objects. A host and the plug-ins it
// loads are separate binaries, each with its own copy of the stand-ins: a
// host hands a plug-in a device context it built itself, and the plug-in
// draws into it and selects its own objects into it. This header is the
// contract between them, so it holds plain C structures and changes only by
// appending.
#pragma once

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KES_GDI_MAGIC = 0x4B474449 }; // "KGDI"

typedef enum KesGdiType {
    KES_GDI_DC = 1,
    KES_GDI_FONT = 2,
    KES_GDI_BITMAP = 3,
} KesGdiType;

typedef struct KesGdiHeader {
    uint32_t magic; // KES_GDI_MAGIC while the object lives
    uint32_t type;  // KesGdiType
} KesGdiHeader;

// 24-bit pixels, bytes blue, green, red, rows top-down `stride` bytes apart.
typedef struct KesSurface {
    uint8_t* pixels; // null: nothing to draw on
    int32_t width;
    int32_t height;
    int32_t stride;
} KesSurface;

typedef struct KesFont {
    KesGdiHeader header;
    int32_t height, width, weight;
    uint8_t italic, underline, strike_out, char_set;
    char face[32];
    int32_t selections; // device contexts holding it
} KesFont;

typedef struct KesBitmap {
    KesGdiHeader header;
    KesSurface surface;
    int32_t bits_per_pixel; // of the picture it was loaded from
    int32_t selections;     // memory contexts holding it (0 or 1)
} KesBitmap;

// Stock objects are handles below 0x10000 (no object lives there): the
// value is KES_STOCK_BASE plus the stock index. They outlive every binary,
// so a context may keep one selected after the plug-in that chose it is gone.
enum { KES_STOCK_BASE = 0x100 };
// The 1 by 1 bitmap a memory context holds when it is created.
enum { KES_STOCK_DEFAULT_BITMAP = 32 };
#define KES_STOCK_HANDLE(index) ((void*)(uintptr_t)((int)KES_STOCK_BASE + (int)(index)))

typedef struct KesDC {
    KesGdiHeader header;
    int32_t is_memory;  // made by CreateCompatibleDC: its surface is its bitmap's
    KesSurface surface; // where drawing lands
    void* font;         // selected objects (handles)
    void* bitmap;
    void* brush;
    void* pen;
    // What drawing needs of the selected brush and pen, kept here so that
    // drawing never reads an object another binary made.
    uint32_t brush_color, brush_null;
    uint32_t pen_color, pen_null;
    uint32_t text_color, bk_color; // COLORREF
    int32_t bk_mode;               // TRANSPARENT 1, OPAQUE 2
    uint8_t default_pixel[4];      // surface of the default bitmap
} KesDC;

// A context in the state a new Windows context has: black 1-pixel pen,
// white brush, system font, black text on an opaque white background.
static inline void kes_dc_init(KesDC* dc, KesSurface surface)
{
    memset(dc, 0, sizeof *dc);
    dc->header.magic = KES_GDI_MAGIC;
    dc->header.type = KES_GDI_DC;
    dc->surface = surface;
    dc->font = KES_STOCK_HANDLE(13);  // SYSTEM_FONT
    dc->brush = KES_STOCK_HANDLE(0);  // WHITE_BRUSH
    dc->pen = KES_STOCK_HANDLE(7);    // BLACK_PEN
    dc->brush_color = 0xFFFFFF;
    dc->pen_color = 0x000000;
    dc->text_color = 0x000000;
    dc->bk_color = 0xFFFFFF;
    dc->bk_mode = 2;
}

#ifdef __cplusplus
}
#endif
