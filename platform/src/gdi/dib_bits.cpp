// GetDIBits and SetDIBits: copying scan lines between a device bitmap and a
// caller's DIB.
//
// Scan line s of a DIB of height H shows the bitmap's row s when the DIB is
// top-down and row H - 1 - s when it is bottom-up; the caller's buffer holds
// the requested scan lines only, the first one first.
#include <algorithm>
#include <cstring>
#include <new>

#include "gdi/dib_header.h"
#include "gdi/gdi_objects.h"
#include "win_gdi.h"

using namespace platform_internal;

namespace {

struct BitmapAccess {
    std::shared_ptr<Surface> surface;
    std::vector<PALETTEENTRY> palette;  // the DC's, for DIB_PAL_COLORS
};

bool accessBitmap(HDC dc, HBITMAP bitmap, bool wantPalette, BitmapAccess &access) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    auto object = findBitmap(handleValue(bitmap));
    if (!context || !object) return false;
    access.surface = object->surface;
    if (wantPalette && context->palette) {
        try {
            access.palette = context->palette->entries;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    return true;
}

uint32_t readDword(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeDword(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// The colour table a DIB of `bits` gets from a bitmap: the bitmap's own
// when the depths agree, else a standard one for the depth.
void chooseTable(const Surface &surface, int bits, int entries, PixelFormat &format) {
    if (surface.format.bitsPerPixel == bits) {
        format.colors = surface.format.colors;
        format.tableKind = surface.format.tableKind;
        format.colorCount = surface.format.colorCount;
    } else if (bits == 1) {
        setBlackWhiteTable(format);
    } else if (bits == 4) {
        setSixteenColorTable(format);
    } else {
        setColorCubeTable(format);
    }
    if (entries < format.colorCount) {
        // A short table is searched as it stands.
        format.colorCount = entries;
        format.tableKind = ColorTableKind::Arbitrary;
    }
}

// Completes the output format of GetDIBits and writes its colour table or
// masks into the caller's record.
void prepareOutputFormat(const Surface &surface, BITMAPINFO *info, DibLayout &layout) {
    uint8_t *base = reinterpret_cast<uint8_t *>(info);
    PixelFormat &format = layout.format;
    if (format.bitsPerPixel <= 8) {
        chooseTable(surface, format.bitsPerPixel, layout.tableEntries, format);
        uint8_t *table = base + layout.tableOffset;
        for (int i = 0; i < layout.tableEntries; ++i) {
            const Xrgb c = i < format.colorCount ? format.colors[size_t(i)] : 0;
            const uint8_t quad[4] = {uint8_t(blueOf(c)), uint8_t(greenOf(c)), uint8_t(redOf(c)), 0};
            std::memcpy(table + 4 * i, quad, 4);
        }
        return;
    }
    if (!layout.bitfields) return;
    uint8_t *masks = base + layout.masksOffset;
    uint32_t red = readDword(masks), green = readDword(masks + 4), blue = readDword(masks + 8);
    if (red == 0 && green == 0 && blue == 0) {
        // No layout asked for: the usual one of the depth.
        const bool sixteen = format.bitsPerPixel == 16;
        red = sixteen ? 0x7C00 : 0xFF0000;
        green = sixteen ? 0x03E0 : 0xFF00;
        blue = sixteen ? 0x001F : 0xFF;
        writeDword(masks, red);
        writeDword(masks + 4, green);
        writeDword(masks + 8, blue);
    }
    setChannelMasks(format, red, green, blue);
}

void describeBitmap(const Surface &surface, BITMAPINFOHEADER &header) {
    header.biWidth = surface.width;
    header.biHeight = surface.height;
    header.biPlanes = 1;
    header.biBitCount = WORD(surface.format.bitsPerPixel);
    header.biCompression = BI_RGB;
    header.biSizeImage =
        DWORD(rowBytes(surface.width, surface.format.bitsPerPixel, 4) * uint64_t(surface.height));
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
}

// The bitmap row scan line `scan` shows, or -1 when it shows none.
int bitmapRowOf(const DibLayout &layout, const Surface &surface, uint64_t scan) {
    if (scan >= uint64_t(layout.height)) return -1;
    const int row = layout.topDown ? int(scan) : layout.height - 1 - int(scan);
    return row < surface.height ? row : -1;
}

}  // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void *bits, BITMAPINFO *info,
              UINT usage) {
    // The colour table is written as colours; palette indexes are not offered.
    if (!info || usage != DIB_RGB_COLORS) return 0;
    BitmapAccess access;
    if (!accessBitmap(dc, bitmap, false, access)) return 0;
    const Surface &surface = *access.surface;
    BITMAPINFOHEADER &header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER)) return 0;

    if (!bits && header.biBitCount == 0) {
        describeBitmap(surface, header);
        return surface.height;
    }
    DibLayout layout;
    if (!readDibLayout(info, usage, nullptr, DibTable::Ignore, layout)) return 0;
    prepareOutputFormat(surface, info, layout);
    if (!bits) {
        header.biSizeImage = DWORD(layout.stride * size_t(layout.height));
        return surface.height;
    }

    // Rows go straight from the bitmap's layout into the DIB's.
    const raster::RowConverter converter(rasterFormat(surface.format), rasterFormat(layout.format));
    const int width = std::min(layout.width, surface.width);
    uint8_t *out = static_cast<uint8_t *>(bits);
    int copied = 0;
    for (uint64_t scan = startScan; scan < uint64_t(startScan) + scanLines; ++scan) {
        if (scan >= uint64_t(layout.height)) break;
        uint8_t *dibRow = out + size_t(scan - startScan) * layout.stride;
        // Padding and columns beyond the bitmap are zero, never stale memory.
        std::memset(dibRow, 0, layout.stride);
        const int row = bitmapRowOf(layout, surface, scan);
        if (row < 0) continue;
        converter.convert(surface.row(row), 0, dibRow, 0, width);
        ++copied;
    }
    return copied;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void *bits,
              const BITMAPINFO *info, UINT usage) {
    if (!bits || !info) return 0;
    BitmapAccess access;
    if (!accessBitmap(dc, bitmap, usage == DIB_PAL_COLORS, access)) return 0;
    Surface &surface = *access.surface;
    DibLayout layout;
    if (!readDibLayout(info, usage, &access.palette, DibTable::Read, layout)) return 0;

    const raster::RowConverter converter(rasterFormat(layout.format), rasterFormat(surface.format));
    const int width = std::min(layout.width, surface.width);
    const uint8_t *in = static_cast<const uint8_t *>(bits);
    int copied = 0;
    for (uint64_t scan = startScan; scan < uint64_t(startScan) + scanLines; ++scan) {
        if (scan >= uint64_t(layout.height)) break;
        const int row = bitmapRowOf(layout, surface, scan);
        if (row < 0) continue;
        converter.convert(in + size_t(scan - startScan) * layout.stride, 0, surface.row(row), 0,
                          width);
        ++copied;
    }
    return copied;
}
