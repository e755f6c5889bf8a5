// Turning rows of floating-point TIFF samples (16, 32 or 64 bits, as libtiff
// decodes them, predictors undone, in host order) into 8-bit rows of a
// toolkit bitmap: gray, or colour with or without alpha.
#pragma once

#include <cstdint>

namespace tk {

struct TiffFloatLayout {
    uint16_t bitsPerSample = 32;  // 16, 32 or 64
    int colourSamples = 1;        // 1 (gray) or 3 (RGB)
    int alphaSample = -1;         // index of the alpha sample, -1 without
    bool premultiplied = false;   // colour samples are multiplied by alpha
    bool minIsWhite = false;      // gray: the lowest value is white
    bool rgbOrder = false;        // colour output red first, else blue first
    // The sample values shown as 0 and 255 (the file's SMinSampleValue and
    // SMaxSampleValue, else 0 and 1); values outside are clamped. Alpha
    // always runs from 0 to 1.
    double low = 0, high = 1;

    // 8 (gray), 24 or 32 (with alpha).
    int32_t bitsPerPixel() const;
};

// Converts `count` pixels starting at `source` into the bitmap row `row`,
// from pixel `x` on. Each source pixel holds `sourceSamples` samples, the
// first of them sample `firstSample` of the file's pixels: all of a pixel's
// samples in a chunky layout, one sample of a plane in a planar one.
// Samples the bitmap does not hold are skipped.
void convertTiffFloatRun(const TiffFloatLayout &layout, const uint8_t *source,
                         uint32_t sourceSamples, uint32_t firstSample, uint8_t *row, uint32_t x,
                         uint32_t count);

// Undoes premultiplied alpha over a finished bitmap row of `width` pixels;
// nothing for other layouts.
void finishTiffFloatRow(const TiffFloatLayout &layout, uint8_t *row, uint32_t width);

}  // namespace tk
