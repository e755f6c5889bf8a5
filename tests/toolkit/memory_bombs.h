// Small files that describe large pictures: a few hundred bytes whose header
// asks a reader for hundreds of megabytes of picture and, in some formats, as
// much working memory again. For the loading tests of the memory budget and
// for the memory benchmark. Needs no test framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "jpeg_encode.h"
#include "png_encode.h"

namespace tktest {

// A progressive JPEG whose frame header claims width x height; its scans
// hold the data of a 16 x 16 picture, so a reader finds the data ending early
// and decodes the rest as blank. 4:2:0 colour, or gray.
inline std::vector<uint8_t> progressiveJpegClaiming(uint16_t width, uint16_t height, bool gray) {
    EncodeOptions options;
    options.progressive = true;
    options.components = gray ? 1 : 3;
    options.input = gray ? JCS_GRAYSCALE : JCS_RGB;
    std::vector<uint8_t> samples(size_t(16 * 16 * options.components), 0x80);
    std::vector<uint8_t> file = encodeJpeg(16, 16, samples, options);
    for (size_t i = 2; i + 8 < file.size(); ++i) {
        if (file[i] != 0xFF || file[i + 1] != 0xC2) continue;
        // Marker, length (2), precision (1), height (2), width (2), big-endian.
        file[i + 5] = uint8_t(height >> 8), file[i + 6] = uint8_t(height);
        file[i + 7] = uint8_t(width >> 8), file[i + 8] = uint8_t(width);
        return file;
    }
    return {};
}

// A PNG whose header claims width x height at the given depth and colour
// type, with the image data of a single pixel.
inline std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height, uint8_t bitDepth,
                                        uint8_t colorType) {
    const spng_ihdr one{1, 1, bitDepth, colorType, 0, 0, 0};
    static const uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const size_t pixelBytes = (kChannels[colorType % 7] * bitDepth + 7) / 8;
    std::vector<uint8_t> file = encodeSpng(one, std::vector<uint8_t>(pixelBytes, 0));
    if (file.size() < 33) return {};
    // The header chunk's data starts at 16: width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        file[16 + i] = uint8_t(width >> (24 - 8 * i));
        file[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    setPngChunkCrc(file, 8);
    return file;
}

// A lossless WebP of one colour (0xAARRGGBB), written bit by bit: every
// prefix code has a single symbol, so each pixel takes no bits at all and a
// picture of any size is a few dozen bytes.
inline std::vector<uint8_t> losslessWebpOfOneColour(uint32_t width, uint32_t height, uint32_t argb,
                                                    bool alphaUsed) {
    std::vector<uint8_t> stream;
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t value, int width) {  // least significant bit first
        bits |= uint64_t(value) << count;
        count += width;
        while (count >= 8) {
            stream.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    put(0x2F, 8);  // signature
    put(width - 1, 14);
    put(height - 1, 14);
    put(alphaUsed ? 1 : 0, 1);
    put(0, 3);  // version
    put(0, 1);  // no transform
    put(0, 1);  // no colour cache
    put(0, 1);  // one set of prefix codes for the whole picture
    // Green, red, blue, alpha: simple codes of one 8-bit symbol each.
    for (int shift : {8, 16, 0, 24}) {
        put(1, 1);  // simple code
        put(0, 1);  // one symbol
        put(1, 1);  // of 8 bits
        put((argb >> shift) & 0xFF, 8);
    }
    put(1, 1), put(0, 1), put(0, 1), put(0, 1);  // distance: the one symbol 0
    put(0, 8 - count % 8);
    stream.resize(stream.size() + 4, 0);  // slack, as encoders leave it

    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'W', 'E',
                                 'B', 'P', 'V', 'P', '8', 'L', 0, 0, 0,   0};
    if (stream.size() % 2) stream.push_back(0);
    const uint32_t chunk = uint32_t(stream.size()), riff = 4 + 8 + chunk;
    for (int i = 0; i < 4; ++i) {
        file[4 + i] = uint8_t(riff >> (8 * i));
        file[16 + i] = uint8_t(chunk >> (8 * i));
    }
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

}  // namespace tktest
