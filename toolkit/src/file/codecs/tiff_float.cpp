/*
 * Maps floating-point samples to 8-bit bitmap channels in two stages. convertTiffFloatRun decodes
 * each sample, scales it and stores it in the byte its sample index selects, leaving a pixel's
 * other bytes alone so that planar data can arrive one plane per call. finishTiffFloatRow then
 * divides colour by alpha, so it must wait until the row's colour and alpha bytes are all in
 * place. Nothing is kept between calls except the row itself.
 */
#include "file/codecs/tiff_float.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk {

namespace {

// A half-precision value: 1 sign, 5 exponent and 10 fraction bits.
double fromHalf(uint16_t bits) {
    // A normal value is (1024 + fraction) * 2^(exponent - 25): 0x3C00 has exponent 15 and fraction
    // 0, giving 1024 / 1024 = 1.
    const int exponent = (bits >> 10) & 0x1F;
    const double fraction = bits & 0x3FF;
    double magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(fraction, -24);  // subnormal
    else if (exponent == 31)
        magnitude = fraction == 0 ? INFINITY : NAN;
    else
        magnitude = std::ldexp(fraction + 1024, exponent - 25);
    return (bits & 0x8000) ? -magnitude : magnitude;
}

// Copies the bytes out because `at` need not be aligned for the sample type. Any depth other than
// 16 or 64 is read as a 32-bit float.
double sampleAt(const uint8_t *at, uint16_t bitsPerSample) {
    switch (bitsPerSample) {
        case 16: {
            uint16_t bits;
            std::memcpy(&bits, at, 2);
            return fromHalf(bits);
        }
        case 64: {
            double value;
            std::memcpy(&value, at, 8);
            return value;
        }
        default: {
            float value;
            std::memcpy(&value, at, 4);
            return value;
        }
    }
}

// `value` placed on 0..255 between `low` and `high`, clamped; not-a-number
// is 0.
uint8_t level(double value, double low, double high) {
    // An empty, reversed or not-a-number range would break the division below, so it becomes a
    // threshold at `high`.
    if (!(high > low)) return value >= high ? 255 : 0;
    const double scaled = (value - low) / (high - low) * 255.0;
    if (!(scaled > 0)) return 0;  // also not-a-number
    if (scaled >= 255) return 255;
    return uint8_t(std::lround(scaled));
}

}  // namespace

int32_t TiffFloatLayout::bitsPerPixel() const {
    if (alphaSample >= 0) return 32;
    return colourSamples == 1 ? 8 : 24;
}

void convertTiffFloatRun(const TiffFloatLayout &layout, const uint8_t *source,
                         uint32_t sourceSamples, uint32_t firstSample, uint8_t *row, uint32_t x,
                         uint32_t count) {
    const size_t sampleBytes = layout.bitsPerSample / 8;
    const size_t pixelBytes = size_t(layout.bitsPerPixel() / 8);
    const bool gray = layout.colourSamples == 1;
    // Where colour sample s goes in an output pixel.
    const int redAt = layout.rgbOrder ? 0 : 2, blueAt = layout.rgbOrder ? 2 : 0;
    const int colourAt[3] = {redAt, 1, blueAt};
    uint8_t *out = row + size_t(x) * pixelBytes;
    for (uint32_t i = 0; i < count; ++i, out += pixelBytes) {
        for (uint32_t j = 0; j < sourceSamples; ++j, source += sampleBytes) {
            // The sample's index within the file's pixel, not within `source`: a planar run with
            // firstSample 2 and one sample per pixel fills only the third colour.
            const int s = int(firstSample + j);
            const double value = sampleAt(source, layout.bitsPerSample);
            if (s == layout.alphaSample) {
                out[3] = level(value, 0, 1);
            } else if (s < layout.colourSamples) {
                uint8_t v = level(value, layout.low, layout.high);
                if (gray && layout.minIsWhite) v = uint8_t(255 - v);
                if (pixelBytes == 1)
                    out[0] = v;
                else if (gray)
                    out[0] = out[1] = out[2] = v;
                else
                    out[colourAt[s]] = v;
            }
        }
    }
}

void finishTiffFloatRow(const TiffFloatLayout &layout, uint8_t *row, uint32_t width) {
    if (!layout.premultiplied || layout.alphaSample < 0) return;
    for (uint32_t x = 0; x < width; ++x, row += 4) {
        // Rounded division: colour 64 under alpha 128 gives (64 * 255 + 64) / 128 = 128. The cap
        // handles colour above alpha, which would overflow the byte. Running this twice on a row
        // would divide twice.
        const uint32_t alpha = row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = alpha == 0
                         ? 0
                         : uint8_t(std::min(255u, (uint32_t(row[c]) * 255 + alpha / 2) / alpha));
    }
}

}  // namespace tk
