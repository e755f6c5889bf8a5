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

// Windows. A window owns a 32-bit client surface of the given size. When
// DISPLAY names an X display as the window is made, the window also appears
// there and shows its surface each time a device context of it is released;
// IsWindowVisible tells whether it does.
HWND CreateClientWindow(int width, int height, LPCWSTR title);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL GetClientRect(HWND window, RECT *rect);

// Messages of windows on a display: keys pressed in them and requests to
// close them. GetMessageW waits for the next message of `window` (null: of
// any window) and returns 1; -1 when no window of the process is on a
// display, so that no message can ever come. The filter values must be 0.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;  // WM_KEYDOWN: the key's virtual-key code
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;
#define WM_CLOSE 0x0010
#define WM_KEYDOWN 0x0100
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
BOOL GetMessageW(MSG *msg, HWND window, UINT filterMin, UINT filterMax);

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
