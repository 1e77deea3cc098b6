// Windows graphics as the panel and the speed graph use them: fonts, text,
// pixels, rectangles and bitmaps on a device context. On Windows this is the
// real API; elsewhere the stand-ins draw into the 24-bit surfaces described
// in platform/gdi_objects.h, with a built-in bitmap font for every face.
#pragma once

#include "platform/windows.h"

#if !defined(_WIN32)

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

// Raster operation of BitBlt: the only one the stand-in knows.
#define SRCCOPY 0x00CC0020

// Background modes of text.
#define TRANSPARENT 1
#define OPAQUE 2

// CreateFontA's constants.
#define FW_NORMAL 400
#define ANSI_CHARSET 0
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define PROOF_QUALITY 2
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face);
HGDIOBJ GetStockObject(int which);
// Selects a font, bitmap (memory contexts only), brush or pen; returns the
// object of that kind selected before, or null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE, the object lives on) while the object is selected somewhere.
BOOL DeleteObject(HGDIOBJ object);

// A memory context over a 1 by 1 default bitmap.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Bitmap `name` (MAKEINTRESOURCEA(id)) of the module; null when there is none.
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
// The colour set, or (COLORREF)-1 outside the surface.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
// Filled with the brush, outlined with the pen; the right and bottom edges
// are left out.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);

#endif
