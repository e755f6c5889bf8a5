// Drawing the decoded picture into device bitmaps: the screen-compatible
// conversionBitmap, the monochrome bitmap handed to callers, and duplicates
// for copies of the codec object.
#include "internal/wbmp_drawing.h"

#include <cstdlib>
#include <cstring>

#include "CExtWbmp.h"
#include "internal/wbmp_format.h"
#include "picture_limits.h"

namespace {

// Colour-table entries that follow a DIB header: one per value for depths of
// 8 or less, three masks for BI_BITFIELDS, none otherwise. biClrUsed is not
// consulted.
uint32_t colorTableEntries(const tagBITMAPINFOHEADER &header) {
    if (header.biCompression == BI_BITFIELDS) return 3;
    if (header.biBitCount <= 8) return 1u << header.biBitCount;
    return 0;
}

}  // namespace

int CExtWbmp::SaveImage(tagBITMAPINFOHEADER &header, unsigned char *bits) {
    // A bitmap drawn earlier is this object's: give it up before drawing anew.
    if (conversionBitmap) DeleteObject(conversionBitmap);
    conversionBitmap = nullptr;
    if (header.biCompression > BI_BITFIELDS) return 0;
    const int64_t drawnHeight = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
    // A file of a few bytes may claim a picture of billions of pixels, whose
    // drawing would cost gigabytes: it is held to the bounds of every picture.
    if (header.biWidth > PictureLimits::maxSide || drawnHeight > PictureLimits::maxSide ||
        int64_t(header.biWidth) * drawnHeight > int64_t(PictureLimits::maxPixels))
        return 0;
    // The rows are always taken top row first; the caller's header goes
    // back with a positive height whatever happens from here on.
    if (header.biHeight > 0) header.biHeight = -header.biHeight;
    const int width = header.biWidth;
    const int height = -header.biHeight;
    struct HeightRestorer {
        tagBITMAPINFOHEADER &header;
        ~HeightRestorer() {
            if (header.biHeight < 0) header.biHeight = -header.biHeight;
        }
    } restorer{header};

    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    HDC memory = CreateCompatibleDC(screen);
    if (!memory) {
        ReleaseDC(nullptr, screen);
        return 0;
    }
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = bitmap ? SelectObject(memory, bitmap) : nullptr;

    const uint32_t entries = colorTableEntries(header);
    auto *info =
        static_cast<BITMAPINFO *>(std::malloc(sizeof(tagBITMAPINFOHEADER) + 4 * size_t(entries)));
    int drawn = GDI_ERROR;
    if (bitmap && previous && previous != HGDI_ERROR && info) {
        info->bmiHeader = header;
        if (entries == wbmpformat::kColorCount) {
            // Two colours are always black and white, whatever the caller holds.
            static const tagRGBQUAD kColors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            std::memcpy(info->bmiColors, kColors, sizeof(kColors));
        } else if (entries) {
            // As in a packed DIB, the entries follow the header in memory.
            std::memcpy(info->bmiColors, &header + 1, 4 * size_t(entries));
        }
        SetStretchBltMode(memory, COLORONCOLOR);
        drawn = StretchDIBits(memory, 0, 0, width, height, 0, 0, width, height, bits, info,
                              DIB_RGB_COLORS, SRCCOPY);
    }
    std::free(info);
    if (previous && previous != HGDI_ERROR) SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    // A count of no rows drawn is a failure as much as the error value.
    if (drawn == GDI_ERROR || drawn <= 0) {
        if (bitmap) DeleteObject(bitmap);
        return 0;
    }
    conversionBitmap = bitmap;
    return 1;
}

void CExtWbmp::GetBitmapHandle(HBITMAP &out) {
    out = nullptr;
    // The picture memory holds one-bit rows; any other depth would have the
    // platform read beyond them.
    if (!pixelBlock || infoHeader.biBitCount != 1 || infoHeader.biPlanes != 1 ||
        infoHeader.biWidth <= 0 || infoHeader.biHeight <= 0)
        return;
    const size_t rowBytes = size_t(wbmpformat::packedRowBytes(uint64_t(infoHeader.biWidth)));
    const size_t height = size_t(infoHeader.biHeight);
    if (rowBytes % 2 == 0) {
        // The rows already have the 2-byte length that device bitmaps take.
        out = CreateBitmap(infoHeader.biWidth, infoHeader.biHeight, 1, 1, pixelBlock);
        return;
    }
    const size_t paddedBytes = rowBytes + 1;
    auto *padded = static_cast<unsigned char *>(std::calloc(paddedBytes * height, 1));
    if (!padded) return;
    for (size_t y = 0; y < height; ++y)
        std::memcpy(padded + y * paddedBytes, pixelBlock + y * rowBytes, rowBytes);
    out = CreateBitmap(infoHeader.biWidth, infoHeader.biHeight, 1, 1, padded);
    std::free(padded);
}

namespace wbmpdrawing {

HBITMAP duplicateDeviceBitmap(HBITMAP source) {
    if (!source) return nullptr;
    BITMAP facts;
    if (GetObject(source, sizeof(facts), &facts) == 0 || facts.bmWidth <= 0 || facts.bmHeight <= 0)
        return nullptr;
    auto *bits = static_cast<uint32_t *>(
        std::malloc(size_t(facts.bmWidth) * size_t(facts.bmHeight) * sizeof(uint32_t)));
    if (!bits) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(tagBITMAPINFOHEADER);
    info.bmiHeader.biWidth = facts.bmWidth;
    info.bmiHeader.biHeight = -facts.bmHeight;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    HDC screen = GetDC(nullptr);
    HBITMAP copy = nullptr;
    if (screen && GetDIBits(screen, source, 0, UINT(facts.bmHeight), bits, &info, DIB_RGB_COLORS) ==
                      facts.bmHeight) {
        copy = CreateCompatibleBitmap(screen, facts.bmWidth, facts.bmHeight);
        if (copy && SetDIBits(screen, copy, 0, UINT(facts.bmHeight), bits, &info, DIB_RGB_COLORS) !=
                        facts.bmHeight) {
            DeleteObject(copy);
            copy = nullptr;
        }
    }
    if (screen) ReleaseDC(nullptr, screen);
    std::free(bits);
    return copy;
}

}  // namespace wbmpdrawing
