// Painting a device context with one colour, for the commands that make a
// canvas or a window (the contact sheet, the viewer).
#pragma once

#include <cstdint>

#include "win_gdi.h"

// A colour as a pixel of a 32-bit DIB (0x00RRGGBB).
uint32_t pixelOf(COLORREF color);
// A 32-bit top-down DIB header for `width` x `height` pixels.
BITMAPINFO dibHeader(int width, int height);
// Fills a rectangle of the device context with one colour.
void fillRect(HDC dc, const RECT &rect, COLORREF color);
