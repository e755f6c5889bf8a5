// GIF files built byte by byte for the reader's tests, so that every field
// (screen, colour tables, offsets, interlacing, control blocks, the image
// data itself) is under the test's control.
#pragma once

#include <cstdint>
#include <vector>

namespace tktest {

using GifBytes = std::vector<uint8_t>;

struct GifFrameLayout {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint32_t> localColours;  // 0xRRGGBB; empty: no local table
    bool controlBlock = false;           // write a graphic control extension
    int transparentIndex = -1;           // with controlBlock; -1: none
    int delay = 10;                      // with controlBlock: hundredths of a second
    int disposal = 0;                    // with controlBlock: 0-3 as the file stores it
    bool userInput = false;              // with controlBlock
    std::vector<uint8_t> indices;        // width * height, top row first
    int endAfter = -1;                   // >= 0: the data's end code after that many pixels
    bool endCode = true;                 // false: the data blocks end with no end code
};

struct GifLayout {
    int width = 0, height = 0;
    std::vector<uint32_t> globalColours;  // empty: no global table
    int backgroundIndex = 0;
    std::vector<GifFrameLayout> frames;
};

// Image data that a decoder reads as literal codes: 8-bit minimum code
// size, and a clear code before the table would widen the codes.
inline GifBytes gifImageData(const std::vector<uint8_t> &indices, int endAfter = -1,
                             bool endCode = true) {
    const uint32_t clear = 256, end = 257;
    GifBytes packed;
    uint32_t buffer = 0, bits = 0;
    auto put = [&](uint32_t code) {
        buffer |= code << bits;
        bits += 9;
        while (bits >= 8) {
            packed.push_back(uint8_t(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    };
    const size_t count = endAfter >= 0 ? size_t(endAfter) : indices.size();
    for (size_t i = 0; i < count; ++i) {
        if (i % 250 == 0) put(clear);
        put(indices[i]);
    }
    if (endCode) put(end);
    if (bits > 0) packed.push_back(uint8_t(buffer));

    GifBytes data{8};  // minimum code size
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t length = packed.size() - at < 255 ? packed.size() - at : 255;
        data.push_back(uint8_t(length));
        data.insert(data.end(), packed.begin() + long(at), packed.begin() + long(at + length));
    }
    data.push_back(0);
    return data;
}

inline void putWord(GifBytes &out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Table sizes are powers of two from 2 to 256; returns the size field.
inline int putColourTable(GifBytes &out, const std::vector<uint32_t> &colours) {
    int sizeBits = 1;
    while ((1u << sizeBits) < colours.size()) ++sizeBits;
    for (uint32_t i = 0; i < (1u << sizeBits); ++i) {
        const uint32_t c = i < colours.size() ? colours[i] : 0;
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
    return sizeBits - 1;
}

inline std::vector<uint8_t> interlaceRows(const GifFrameLayout &frame) {
    std::vector<uint8_t> out;
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < frame.height; y += kStep[pass])
            out.insert(out.end(), frame.indices.begin() + long(y * frame.width),
                       frame.indices.begin() + long((y + 1) * frame.width));
    return out;
}

inline GifBytes buildGif(const GifLayout &layout) {
    GifBytes out{'G', 'I', 'F', '8', '9', 'a'};
    putWord(out, layout.width);
    putWord(out, layout.height);
    GifBytes table;
    int flags = 0x70;  // 8 bits of colour resolution
    if (!layout.globalColours.empty()) flags |= 0x80 | putColourTable(table, layout.globalColours);
    out.push_back(uint8_t(flags));
    out.push_back(uint8_t(layout.backgroundIndex));
    out.push_back(0);  // aspect ratio
    out.insert(out.end(), table.begin(), table.end());

    for (const GifFrameLayout &frame : layout.frames) {
        if (frame.controlBlock) {
            const bool transparent = frame.transparentIndex >= 0;
            const int packed =
                (frame.disposal & 7) << 2 | (frame.userInput ? 2 : 0) | (transparent ? 1 : 0);
            out.insert(out.end(), {0x21, 0xF9, 0x04, uint8_t(packed), uint8_t(frame.delay),
                                   uint8_t(frame.delay >> 8),
                                   uint8_t(transparent ? frame.transparentIndex : 0), 0});
        }
        out.push_back(0x2C);
        putWord(out, frame.left);
        putWord(out, frame.top);
        putWord(out, frame.width);
        putWord(out, frame.height);
        GifBytes local;
        int frameFlags = frame.interlaced ? 0x40 : 0;
        if (!frame.localColours.empty())
            frameFlags |= 0x80 | putColourTable(local, frame.localColours);
        out.push_back(uint8_t(frameFlags));
        out.insert(out.end(), local.begin(), local.end());
        const GifBytes data = gifImageData(frame.interlaced ? interlaceRows(frame) : frame.indices,
                                           frame.endAfter, frame.endCode);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace tktest
