// Turning rows of TIFF samples, as libtiff decodes them, into rows of a
// toolkit bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tk {

// What the bitmap holds.
enum class TiffPixels {
    Gray,     // 1, 4, 8 or 16-bit gray (2-bit gray widened to 4)
    Palette,  // 1, 4 or 8-bit indices (2-bit indices widened to 4)
    Colour,   // 24/32-bit or 48/64-bit colour, alpha last
};

enum class TiffColourModel { Gray, Rgb, Cmyk };

struct TiffSampleLayout {
    TiffPixels pixels = TiffPixels::Colour;
    TiffColourModel model = TiffColourModel::Rgb;
    uint16_t bitsPerSample = 8;  // 1, 2, 4, 8 or 16 (colour: 8 or 16)
    uint16_t samplesPerPixel = 1;
    int alphaSample = -1;        // index of the alpha sample, -1 without
    bool premultiplied = false;  // colour samples are multiplied by alpha
    bool minIsWhite = false;     // gray 0 is white
    bool rgbOrder = false;       // colour output red first, else blue first

    // Bits of one pixel in the bitmap.
    int32_t bitsPerPixel() const;
    // Bytes of `count` source pixels.
    uint64_t sourceBytes(uint64_t count) const;
};

// Converts `count` source pixels starting at `source` into the bitmap row
// `row`, from pixel `x` on; pixels of the row outside the run keep their
// values, at every depth.
void convertTiffRun(const TiffSampleLayout &layout, const uint8_t *source, uint8_t *row, uint32_t x,
                    uint32_t count);

}  // namespace tk
