#include "file/codecs/tiff_samples.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tk {

namespace {

template <typename Sample>
inline uint32_t loadSample(const uint8_t *at) {
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename Sample>
inline void storeSample(uint8_t *at, uint32_t value) {
    const Sample narrow = Sample(value);
    std::memcpy(at, &narrow, sizeof narrow);
}

inline uint64_t unpremultiply(uint64_t colour, uint64_t opacity, uint64_t max) {
    return opacity == 0 ? 0 : std::min(max, (colour * max + opacity / 2) / opacity);
}

// Colour samples of 8 or 16 bits, kept at their width.
template <typename Sample>
void convertColour(const TiffSampleLayout &layout, const uint8_t *source, uint8_t *row, uint32_t x,
                   uint32_t count) {
    constexpr uint64_t kMax = std::numeric_limits<Sample>::max();
    constexpr size_t kSize = sizeof(Sample);
    const bool alpha = layout.alphaSample >= 0;
    const size_t outStep = (alpha ? 4 : 3) * kSize;
    const size_t inStep = size_t(layout.samplesPerPixel) * kSize;
    const size_t alphaAt = alpha ? size_t(layout.alphaSample) * kSize : 0;
    uint8_t *out = row + size_t(x) * outStep;
    for (uint32_t i = 0; i < count; ++i, source += inStep, out += outStep) {
        uint64_t red, green, blue;
        switch (layout.model) {
            case TiffColourModel::Gray: {
                const uint64_t level = loadSample<Sample>(source);
                red = green = blue = layout.minIsWhite ? kMax - level : level;
                break;
            }
            case TiffColourModel::Rgb:
                red = loadSample<Sample>(source);
                green = loadSample<Sample>(source + kSize);
                blue = loadSample<Sample>(source + 2 * kSize);
                break;
            case TiffColourModel::Cmyk:
            default: {
                // Inks subtract from white; black darkens all three.
                const uint64_t white = kMax - loadSample<Sample>(source + 3 * kSize);
                red = (kMax - loadSample<Sample>(source)) * white / kMax;
                green = (kMax - loadSample<Sample>(source + kSize)) * white / kMax;
                blue = (kMax - loadSample<Sample>(source + 2 * kSize)) * white / kMax;
                break;
            }
        }
        const uint64_t opacity = alpha ? loadSample<Sample>(source + alphaAt) : kMax;
        if (layout.premultiplied && opacity < kMax) {
            // The bitmap holds colours apart from their alpha.
            red = unpremultiply(red, opacity, kMax);
            green = unpremultiply(green, opacity, kMax);
            blue = unpremultiply(blue, opacity, kMax);
        }
        storeSample<Sample>(out, uint32_t(layout.rgbOrder ? red : blue));
        storeSample<Sample>(out + kSize, uint32_t(green));
        storeSample<Sample>(out + 2 * kSize, uint32_t(layout.rgbOrder ? blue : red));
        if (alpha) storeSample<Sample>(out + 3 * kSize, uint32_t(opacity));
    }
}

// The most common layouts, 8-bit RGB and straight-alpha RGBA with no other
// samples, need no arithmetic: a copy or a swap of red and blue. False for
// every other layout, which takes the general conversion.
template <size_t kChannels>
void swapOrCopy(bool rgbOrder, const uint8_t *source, uint8_t *out, uint32_t count) {
    if (rgbOrder) {
        std::memcpy(out, source, size_t(count) * kChannels);
        return;
    }
    for (uint32_t i = 0; i < count; ++i, source += kChannels, out += kChannels) {
        out[0] = source[2];
        out[1] = source[1];
        out[2] = source[0];
        if constexpr (kChannels == 4) out[3] = source[3];
    }
}

bool convertCommonColour(const TiffSampleLayout &layout, const uint8_t *source, uint8_t *row,
                         uint32_t x, uint32_t count) {
    if (layout.pixels != TiffPixels::Colour || layout.model != TiffColourModel::Rgb ||
        layout.bitsPerSample != 8 || layout.premultiplied)
        return false;
    if (layout.samplesPerPixel == 3 && layout.alphaSample < 0) {
        swapOrCopy<3>(layout.rgbOrder, source, row + size_t(x) * 3, count);
        return true;
    }
    if (layout.samplesPerPixel == 4 && layout.alphaSample == 3) {
        swapOrCopy<4>(layout.rgbOrder, source, row + size_t(x) * 4, count);
        return true;
    }
    return false;
}

// Copies `count` packed 1 or 4-bit values (most significant first) into the
// row from pixel x on, inverted when asked. Whole bytes are copied where the
// run starts on a byte; a run that starts or ends inside a byte (tiles whose
// width is not a multiple of a byte's pixels) goes value by value, so no
// pixel beside the run changes.
void copyPacked(const uint8_t *source, uint8_t *row, uint32_t x, uint32_t count, uint32_t bits,
                bool invert) {
    const uint8_t flip = invert ? 0xFF : 0x00;
    const uint32_t perByte = 8 / bits;
    uint32_t done = 0;
    if (x % perByte == 0) {
        const size_t whole = count / perByte;
        uint8_t *out = row + x / perByte;
        for (size_t i = 0; i < whole; ++i) out[i] = uint8_t(source[i] ^ flip);
        done = uint32_t(whole) * perByte;
    }
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = done; i < count; ++i) {
        const uint32_t shift = 8 - bits - (i % perByte) * bits;
        const uint32_t value = ((source[i / perByte] ^ flip) >> shift) & mask;
        const uint32_t at = x + i;
        const uint32_t outShift = 8 - bits - (at % perByte) * bits;
        uint8_t &byte = row[at / perByte];
        byte = uint8_t((byte & ~(mask << outShift)) | (value << outShift));
    }
}

// Gray levels or palette indices.
void convertIndexed(const TiffSampleLayout &layout, const uint8_t *source, uint8_t *row, uint32_t x,
                    uint32_t count) {
    const bool invert = layout.pixels == TiffPixels::Gray && layout.minIsWhite;
    switch (layout.bitsPerSample) {
        case 1:
        case 4:
            copyPacked(source, row, x, count, layout.bitsPerSample, invert);
            break;
        case 8: {
            uint8_t *out = row + x;
            std::memcpy(out, source, count);
            if (invert)
                for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t(~out[i]);
            break;
        }
        case 2:
            // Widened to 4 bits, the nearest depth a bitmap holds: gray
            // levels 0..3 become 0, 5, 10, 15; indices keep their values.
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t value = (source[i / 4] >> (6 - 2 * (i % 4))) & 3;
                if (layout.pixels == TiffPixels::Gray) value = (invert ? 3 - value : value) * 5;
                const uint32_t at = x + i;
                uint8_t &byte = row[at / 2];
                byte =
                    (at % 2) ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | value << 4);
            }
            break;
        case 16:
        default:
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t level = loadSample<uint16_t>(source + size_t(i) * 2);
                storeSample<uint16_t>(row + (size_t(x) + i) * 2, invert ? 0xFFFF - level : level);
            }
            break;
    }
}

}  // namespace

int32_t TiffSampleLayout::bitsPerPixel() const {
    if (pixels != TiffPixels::Colour) return bitsPerSample == 2 ? 4 : bitsPerSample;
    return (alphaSample >= 0 ? 4 : 3) * (bitsPerSample == 16 ? 16 : 8);
}

uint64_t TiffSampleLayout::sourceBytes(uint64_t count) const {
    return (count * samplesPerPixel * bitsPerSample + 7) / 8;
}

void convertTiffRun(const TiffSampleLayout &layout, const uint8_t *source, uint8_t *row, uint32_t x,
                    uint32_t count) {
    if (convertCommonColour(layout, source, row, x, count)) return;
    if (layout.pixels != TiffPixels::Colour)
        convertIndexed(layout, source, row, x, count);
    else if (layout.bitsPerSample == 16)
        convertColour<uint16_t>(layout, source, row, x, count);
    else
        convertColour<uint8_t>(layout, source, row, x, count);
}

}  // namespace tk
