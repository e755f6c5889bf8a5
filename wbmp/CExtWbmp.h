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
    // monochrome device bitmap (conversionBitmap; none for a picture beyond
    // the picture limits). Refuses pictures whose picture memory would pass
    // the memory budget of one load. A refused file leaves a picture the
    // object holds as it was; an object without one keeps the sides read.
    bool Decode(CStringT &path);
    // Writes the picture memory as a WBMP file (at most 255 x 255, 1 bit per
    // pixel) and then gives the picture memory up.
    bool Encode(CStringT &path);
    // Draws a DIB into a new conversionBitmap (monochrome for a one-bit DIB,
    // else in the screen's format); 1 on success, 0 on failure. The rows at
    // `bits` are taken top row first whatever the height's sign, and the
    // header goes back with a positive height. Depths 1, 4, 8, 16, 24 and 32
    // are drawn; another is refused before anything past the header is
    // read. Colour entries are read from the memory right after `header`
    // only where the header says they are there, as in a packed DIB:
    //   - 4 and 8 bits: biClrUsed entries (at most 2^biBitCount); with
    //     biClrUsed 0 none are read and the DIB is drawn in an even gray
    //     ramp;
    //   - BI_BITFIELDS (16 and 32 bits): the three channel masks;
    //   - 1 bit: none; two colours are always black and white.
    // So a lone header with biClrUsed 0 and no BI_BITFIELDS is read alone.
    int SaveImage(tagBITMAPINFOHEADER &header, unsigned char *bits);

    void *GetDib();
    bool IsValid() const;
    LONG GetSize();
    DWORD GetPaletteSize();
    // A new monochrome device bitmap of the picture; the caller owns it.
    // None without a picture, and for a picture beyond the picture limits.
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
