/*
 * Builds pixel layouts for device surfaces and DIBs and moves single pixels through them. A layout
 * is filled in by makeDeviceFormat, or by the mask and table setters on their own, and
 * rasterFormat then turns it into the raster library's description. readPixel and writePixel pass
 * that description to one shared converter, with the working form on the other side. The
 * description points into the layout's own colour table, so the layout must outlive it.
 */
#include "gdi/pixel_format.h"

namespace platform_internal {
namespace {

const raster::PixelFormat kWorkingForm = raster::plainFormat(raster::Layout::Bgrx32);

}  // namespace

raster::PixelFormat rasterFormat(const PixelFormat &format) {
    switch (format.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            return raster::indexedFormat(format.bitsPerPixel,
                                         reinterpret_cast<const uint8_t *>(format.colors.data()),
                                         format.colorCount, format.tableKind);
        case 24:
            return raster::plainFormat(raster::Layout::Bgr24);
        default:
            // 16 and 32 bit rows are described by their masks alone, so setChannelMasks must have
            // run first.
            return raster::maskedFormat(format.bitsPerPixel, format.red.mask, format.green.mask,
                                        format.blue.mask);
    }
}

void setChannelMasks(PixelFormat &format, uint32_t red, uint32_t green, uint32_t blue) {
    format.red = raster::channelMask(red);
    format.green = raster::channelMask(green);
    format.blue = raster::channelMask(blue);
    // This reads bitsPerPixel, so the depth must be set before the masks.
    format.standard32 =
        format.bitsPerPixel == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF;
}

void setBlackWhiteTable(PixelFormat &format) {
    format.colorCount = 2;
    format.tableKind = ColorTableKind::BlackWhite;
    format.colors[0] = 0;
    format.colors[1] = 0xFFFFFF;
}

void setGrayRampTable(PixelFormat &format, int entries) {
    format.colorCount = entries;
    format.tableKind = ColorTableKind::GrayRamp;
    for (int i = 0; i < entries; ++i) {
        // The last entry always reaches 255: 16 entries step by 17, 256 entries by 1. The divisor
        // needs at least 2 entries, and the table holds at most 256.
        const unsigned level = unsigned(i * 255 / (entries - 1));
        format.colors[i] = makeXrgb(level, level, level);
    }
}

void setColorCubeTable(PixelFormat &format) {
    format.colorCount = 256;
    format.tableKind = ColorTableKind::ColorCube;
    // The cube fills 6 x 6 x 6 = 216 entries, and this leaves 216 to 255 black. Entry 100 splits
    // into steps 2, 4 and 4, giving 0x66CCCC.
    format.colors.fill(0);
    for (int i = 0; i < 216; ++i) {
        format.colors[i] =
            makeXrgb(unsigned(i / 36 * 51), unsigned(i / 6 % 6 * 51), unsigned(i % 6 * 51));
    }
}

void setSixteenColorTable(PixelFormat &format) {
    // Dark colours, light gray, gray, then the bright colours.
    static constexpr Xrgb kColors[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    format.colorCount = 16;
    format.tableKind = ColorTableKind::Arbitrary;
    for (int i = 0; i < 16; ++i) format.colors[i] = kColors[i];
}

bool makeDeviceFormat(int bitsPerPixel, PixelFormat &format) {
    // Starting afresh drops any old table or masks. An unsupported depth still overwrites the
    // caller's format before false is returned.
    format = PixelFormat();
    format.bitsPerPixel = bitsPerPixel;
    switch (bitsPerPixel) {
        case 1:
            setBlackWhiteTable(format);
            break;
        case 4:
            setGrayRampTable(format, 16);
            break;
        case 8:
            setGrayRampTable(format, 256);
            break;
        case 16:
            setChannelMasks(format, 0x7C00, 0x03E0, 0x001F);
            break;
        case 24:
        case 32:
            setChannelMasks(format, 0xFF0000, 0xFF00, 0xFF);
            break;
        default:
            return false;
    }
    return true;
}

uint64_t rowBytes(int64_t width, int bitsPerPixel, int alignment) {
    if (width <= 0 || bitsPerPixel <= 0 || alignment <= 0) return 0;
    const uint64_t bits = uint64_t(width) * uint64_t(bitsPerPixel);
    const uint64_t alignBits = uint64_t(alignment) * 8;
    // Rounds up to whole alignment units: 5 pixels of 24 bits are 120 bits, which take 4 units of
    // 32 bits, so 16 bytes.
    return (bits + alignBits - 1) / alignBits * uint64_t(alignment);
}

// Single pixels take the general path: no converter is worth making.
Xrgb readPixel(const PixelFormat &format, const uint8_t *row, int x) {
    Xrgb color;
    raster::convertPixels(rasterFormat(format), row, x, kWorkingForm,
                          reinterpret_cast<uint8_t *>(&color), 0, 1);
    return color;
}

void writePixel(const PixelFormat &format, uint8_t *row, int x, Xrgb color) {
    raster::convertPixels(kWorkingForm, reinterpret_cast<const uint8_t *>(&color), 0,
                          rasterFormat(format), row, x, 1);
}

Xrgb nearestRepresentable(const PixelFormat &format, Xrgb color) {
    // One pixel at x 0 needs at most 4 bytes here, and the zeros give the unused bits of a 1 or 4
    // bit pixel's byte a defined value.
    uint8_t stored[8] = {};
    writePixel(format, stored, 0, color);
    return readPixel(format, stored, 0);
}

}  // namespace platform_internal
