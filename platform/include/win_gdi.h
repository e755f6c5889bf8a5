// Device contexts, device bitmaps, palettes and windows.
//
// One process-wide 32-bit screen surface (x8r8g8b8, 1920 x 1080) stands for the
// display. Memory device contexts paint into the bitmap selected into them;
// window device contexts paint into the window's 32-bit client surface.
// Every handle is checked against the handle table: a stale, foreign or
// wrongly typed handle is refused and never dereferenced.
#pragma once

#include "win_types.h"

// USER: screen and window device contexts.
HDC GetDC(HWND window);  // null window: the screen
int ReleaseDC(HWND window, HDC dc);

// Windows. A window owns a 32-bit client surface of the given size.
HWND CreateClientWindow(int width, int height, LPCWSTR title);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL GetClientRect(HWND window, RECT *rect);

// GDI: memory device contexts and bitmaps.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Rows of `bits` are padded to 2 bytes, top row first.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int bufferSize, void *buffer);
int GetObjectW(HGDIOBJ object, int bufferSize, void *buffer);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT objectType);

COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void *bits, BITMAPINFO *info,
              UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void *bits,
              const BITMAPINFO *info, UINT usage);
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Palettes: real objects; selecting and realizing one into a 32-bit surface
// records the selection and changes no pixel.
HPALETTE CreatePalette(const LOGPALETTE *palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries);

int GetDeviceCaps(HDC dc, int index);
