// Pixel layouts of device bitmaps and DIBs: the depth, channel masks and
// colour table that a bitmap or DIB header describes, held here with the
// table itself. Their rows are converted by the raster library's one row
// converter, which rasterFormat() hands the layout.
//
// The working form of a pixel is a 32-bit value 0x00RRGGBB, which is also
// how a 32-bit x8r8g8b8 surface stores it in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "raster/pixel_format.h"

namespace platform_internal {

using raster::blueOf;
using raster::ChannelMask;
using raster::ColorTableKind;
using raster::greenOf;
using raster::makeXrgb;
using raster::redOf;
using raster::Xrgb;

inline uint32_t xrgbToColorref(Xrgb c) { return redOf(c) | (greenOf(c) << 8) | (blueOf(c) << 16); }
inline Xrgb colorrefToXrgb(uint32_t c) {
    return makeXrgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

struct PixelFormat {
    int bitsPerPixel = 32;
    // 16 and 32 bit: the channel layout (555 and x8r8g8b8 unless a DIB says
    // otherwise with BI_BITFIELDS).
    ChannelMask red, green, blue;
    bool standard32 = false;  // 32 bit with masks 0xFF0000, 0xFF00, 0xFF
    // 1, 4 and 8 bit: the colour table.
    int colorCount = 0;
    ColorTableKind tableKind = ColorTableKind::Arbitrary;
    std::array<Xrgb, 256> colors{};
};

// The layout as the raster library reads it; it borrows the colour table,
// so it is used while `format` lives.
raster::PixelFormat rasterFormat(const PixelFormat &format);

// The default layout of a depth: 16 bit 555, 24 bit BGR, 32 bit x8r8g8b8;
// 1 bit black and white, 4 and 8 bit gray ramps. False for other depths.
bool makeDeviceFormat(int bitsPerPixel, PixelFormat &format);
// Sets a 16 or 32-bit layout from three channel masks.
void setChannelMasks(PixelFormat &format, uint32_t red, uint32_t green, uint32_t blue);
// Standard colour tables.
void setBlackWhiteTable(PixelFormat &format);
void setGrayRampTable(PixelFormat &format, int entries);
void setColorCubeTable(PixelFormat &format);
void setSixteenColorTable(PixelFormat &format);

// Bytes of a row of `width` pixels padded to `alignment` bytes; 0 when the
// width or depth is not positive.
uint64_t rowBytes(int64_t width, int bitsPerPixel, int alignment);

// Pixel x of a row in the working form, and writing one there (a colour the
// layout cannot hold becomes the nearest it can).
Xrgb readPixel(const PixelFormat &format, const uint8_t *row, int x);
void writePixel(const PixelFormat &format, uint8_t *row, int x, Xrgb color);
// The colour a layout actually stores for `color`.
Xrgb nearestRepresentable(const PixelFormat &format, Xrgb color);

}  // namespace platform_internal
