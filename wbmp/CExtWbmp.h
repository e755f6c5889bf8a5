// The library's own reader and writer of WBMP type-0 pictures: one bit per
// pixel, uncompressed, rows of ceil(width / 8) bytes, top row first, a set bit
// white.
#pragma once

#include <cstdint>

#include "afx_framework.h"
#include "win_gdi.h"
#include "win_types.h"

class CExtWbmp {
public:
    CExtWbmp();
    // A copy owns its own picture memory and its own device bitmap.
    CExtWbmp(const CExtWbmp &other);
    CExtWbmp &operator=(const CExtWbmp &other);
    virtual ~CExtWbmp();

    // Reads a WBMP file into the picture memory and draws it into a new
    // screen-compatible device bitmap (conversionBitmap).
    bool Decode(CStringT &path);
    // Writes the picture memory as a WBMP file (at most 255 x 255, 1 bit per
    // pixel) and then gives the picture memory up.
    bool Encode(CStringT &path);
    // Draws a DIB into a new conversionBitmap; 1 on success, 0 on failure.
    int SaveImage(tagBITMAPINFOHEADER &header, unsigned char *bits);

    void *GetDib();
    bool IsValid() const;
    LONG GetSize();
    DWORD GetPaletteSize();
    // A new monochrome device bitmap of the picture; the caller owns it.
    void GetBitmapHandle(HBITMAP &out);

    tagRGBQUAD *GetPalette() const;
    unsigned char *GetBits(DWORD row);
    void SetGrayPalette();

    tagBITMAPINFOHEADER infoHeader;
    unsigned char *pixelBlock;
    unsigned char *bitsPosition;
    DWORD rowStride;
    LONG fileWidth;
    LONG fileHeight;
    HBITMAP conversionBitmap;
};
