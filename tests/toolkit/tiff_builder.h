// TIFF files for the reader's tests: written by libtiff from a description
// (any layout libtiff writes), or laid out byte by byte where the test needs
// the directory before the pixel data or sizes no writer would accept.
#pragma once

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tktest {

using TiffBytes = std::vector<uint8_t>;

// Builds TIFF files in memory by two roads. buildTiff lets libtiff write into a Sink, a byte
// vector that stands in for the file, while packPixels asks the layout's callback for each sample
// and packs it at the right depth. layOut and layOutTiles append the bytes themselves and compute
// every offset beforehand, so the order of their writes must match those sums. patchTiffTag then
// alters a finished file in place, for instance to make a strip claim fewer bytes than it has. A
// TiffLayout needs either its sample or its value callback set before it is built.
struct TiffLayout {
    uint32_t width = 5, height = 3;
    uint16_t bitsPerSample = 8, samplesPerPixel = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = 0;  // 0: none written
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::vector<uint16_t> extraSamples;
    uint32_t rowsPerStrip = 2;
    uint32_t tileWidth = 0, tileHeight = 0;  // 0: strips
    std::vector<uint16_t> colormap;          // red, green, blue tables of 1 << bits each
    float xResolution = 0, yResolution = 0;
    uint16_t resolutionUnit = RESUNIT_INCH;
    int pages = 1;
    const char *mode = "w";  // "wb": big-endian; "w8": BigTIFF
    // The value of sample s of pixel (x, y), within the sample's bits.
    std::function<uint32_t(uint32_t x, uint32_t y, uint32_t s)> sample;
    // Floating-point samples instead (sampleFormat IEEEFP), written at 16,
    // 32 or 64 bits, and the range the file declares for them when given.
    std::function<double(uint32_t x, uint32_t y, uint32_t s)> value;
    double minSample = 0, maxSample = 0;  // written when they differ
};

namespace tiffdetail {

// The position is kept apart from the vector's size because libtiff seeks back to fill in offsets
// it learns late; such a write replaces bytes and must not append.
struct Sink {
    TiffBytes bytes;
    uint64_t position = 0;
};

// Reading at or past the end gives 0, and a read that crosses the end gives the bytes that are
// left. The early return also keeps the subtraction below from wrapping.
inline tmsize_t readProc(thandle_t h, void *buffer, tmsize_t size) {
    auto *sink = static_cast<Sink *>(h);
    if (sink->position >= sink->bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(size), sink->bytes.size() - sink->position);
    std::memcpy(buffer, sink->bytes.data() + sink->position, count);
    sink->position += count;
    return tmsize_t(count);
}
inline tmsize_t writeProc(thandle_t h, void *buffer, tmsize_t size) {
    auto *sink = static_cast<Sink *>(h);
    // Grows the vector just far enough for this write. After a seek past the end, the resize fills
    // the gap with zeros.
    if (sink->position + uint64_t(size) > sink->bytes.size())
        sink->bytes.resize(sink->position + uint64_t(size));
    std::memcpy(sink->bytes.data() + sink->position, buffer, size_t(size));
    sink->position += uint64_t(size);
    return size;
}
// With SEEK_SET the offset is used as it is. The type is unsigned, so a negative distance arrives
// as a huge number and the addition wraps round to the intended position.
inline toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto *sink = static_cast<Sink *>(h);
    if (whence == SEEK_CUR) offset += sink->position;
    if (whence == SEEK_END) offset += sink->bytes.size();
    sink->position = offset;
    return offset;
}
// The Sink is a local of buildTiff and outlives the handle, so closing has nothing to release.
inline int closeProc(thandle_t) { return 0; }

// A half-precision value (1 sign, 5 exponent, 10 fraction bits) nearest to v.
inline uint16_t toHalf(double v) {
    const uint16_t sign = v < 0 ? 0x8000 : 0;
    double magnitude = v < 0 ? -v : v;
    // Zero has to leave here: frexp gives it the fraction 0, and the formula for normal numbers
    // would then subtract a whole 1024 from the bits.
    if (magnitude == 0) return sign;
    int exponent = 0;
    // The fraction lies in [0.5, 1), whereas a half stores 1.f, so the true exponent is one less.
    // For 0.75 that is -1, with (1.5 - 1) * 1024 = 512 as fraction bits, giving 0x3800 + 0x200 =
    // 0x3A00.
    const double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
    // Below 2^-14 a half has no implied leading one and counts in steps of 2^-24, hence the factor
    // 16777216, which is 2^24. A value of 2^-20 becomes 16.
    if (exponent - 1 < -14) return uint16_t(sign | uint16_t(std::lround(magnitude * 16777216.0)));
    // From 65536 upwards the exponent no longer fits, and the result is infinity.
    if (exponent - 1 > 15) return uint16_t(sign | 0x7C00);
    const long bits = std::lround((fraction * 2 - 1) * 1024);
    // The two parts are added and not merged with OR, because rounding can make the fraction 1024.
    // For 1.9999 the carry then raises the exponent and yields 0x4000, which is 2.0.
    return uint16_t(sign | (uint16_t((exponent - 1 + 15) << 10) + uint16_t(bits)));
}
inline toff_t sizeProc(thandle_t h) { return static_cast<Sink *>(h)->bytes.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it goes through readProc instead.
inline int mapProc(thandle_t, void **, toff_t *) { return 0; }
inline void unmapProc(thandle_t, void *, toff_t) {}

// Packs `count` pixels of samples [first, first + samples) starting at x.
inline void packPixels(const TiffLayout &layout, uint32_t x, uint32_t y, uint32_t count,
                       uint32_t first, uint32_t samples, uint8_t *out) {
    const uint32_t bits = layout.bitsPerSample;
    uint64_t bit = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The bit position advances in the loop header, so the continue after a floating-point
        // sample still moves on to the next one.
        for (uint32_t s = first; s < first + samples; ++s, bit += bits) {
            // Tiles at the right and bottom edges reach beyond the picture; the callback is not
            // asked about those pixels and they are stored as 0.
            const bool inside = x + i < layout.width && y < layout.height;
            // A value callback takes precedence over sample. Depths other than 16 and 32 are then
            // written as 64-bit doubles.
            if (layout.value) {
                const double v = inside ? layout.value(x + i, y, s) : 0;
                if (bits == 16) {
                    const uint16_t half = toHalf(v);
                    std::memcpy(out + bit / 8, &half, 2);
                } else if (bits == 32) {
                    const float single = float(v);
                    std::memcpy(out + bit / 8, &single, 4);
                } else {
                    std::memcpy(out + bit / 8, &v, 8);
                }
                continue;
            }
            const uint32_t value = inside ? layout.sample(x + i, y, s) : 0;
            if (bits == 16) {
                const uint16_t v = uint16_t(value);
                // Wide samples are copied in the machine's own byte order, which is what libtiff
                // expects from its caller; it swaps them itself when the file's order differs.
                std::memcpy(out + bit / 8, &v, 2);
            } else if (bits == 32) {
                std::memcpy(out + bit / 8, &value, 4);
            } else if (bits == 8) {
                out[bit / 8] = uint8_t(value);
            } else {  // under 8 bits, and 12: most significant bit first
                for (uint32_t b = 0; b < bits; ++b) {
                    const uint64_t at = bit + b;
                    // Bits are set and none are cleared, so the caller must hand in a zeroed
                    // buffer. The 12-bit value 0xABC at bit 12 puts A in the low half of byte 1
                    // and BC in byte 2.
                    if ((value >> (bits - 1 - b)) & 1) out[at / 8] |= uint8_t(0x80 >> (at % 8));
                }
            }
        }
    }
}

}  // namespace tiffdetail

// Writes the same picture once per page and returns the finished bytes, or an empty vector when
// libtiff refuses to open.
inline TiffBytes buildTiff(const TiffLayout &layout) {
    tiffdetail::Sink sink;
    TIFF *tiff = TIFFClientOpen("test", layout.mode, &sink, tiffdetail::readProc,
                                tiffdetail::writeProc, tiffdetail::seekProc, tiffdetail::closeProc,
                                tiffdetail::sizeProc, tiffdetail::mapProc, tiffdetail::unmapProc);
    if (!tiff) return {};
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    for (int page = 0; page < layout.pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
        // The compression has to be set before the predictor and JPEG tags below, because libtiff
        // knows those tags only once the matching codec is active.
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
        if (layout.predictor) TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
        if (layout.minSample != layout.maxSample) {
            TIFFSetField(tiff, TIFFTAG_SMINSAMPLEVALUE, layout.minSample);
            TIFFSetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, layout.maxSample);
        }
        if (layout.compression == COMPRESSION_JPEG) {
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
            // The callback supplies RGB; this mode makes the JPEG codec convert to YCbCr while
            // writing.
            if (layout.photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        if (!layout.extraSamples.empty())
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(layout.extraSamples.size()),
                         layout.extraSamples.data());
        if (!layout.colormap.empty()) {
            // The three tables lie one after another: 768 values give n = 256, so green starts at
            // 256 and blue at 512.
            const size_t n = layout.colormap.size() / 3;
            TIFFSetField(tiff, TIFFTAG_COLORMAP, layout.colormap.data(), layout.colormap.data() + n,
                         layout.colormap.data() + 2 * n);
        }
        if (layout.xResolution > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, layout.xResolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, layout.yResolution);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, layout.resolutionUnit);
        }
        // Three samples stored separately make three passes of one sample each; stored together
        // they make one pass of three.
        const uint32_t planes = separate ? layout.samplesPerPixel : 1;
        const uint32_t perPixel = separate ? 1 : layout.samplesPerPixel;
        if (layout.tileWidth) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tileWidth);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tileHeight);
            // The size comes from libtiff, so the tags that determine it must all be set by now.
            std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)));
            const size_t rowBytes = size_t(TIFFTileRowSize(tiff));
            for (uint32_t plane = 0; plane < planes; ++plane)
                for (uint32_t top = 0; top < layout.height; top += layout.tileHeight)
                    for (uint32_t left = 0; left < layout.width; left += layout.tileWidth) {
                        // The buffer is reused, and packed bits are merged with OR, so bits of the
                        // previous tile would show through without this.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (uint32_t r = 0; r < layout.tileHeight; ++r)
                            tiffdetail::packPixels(layout, left, top + r, layout.tileWidth, plane,
                                                   perPixel, tile.data() + r * rowBytes);
                        TIFFWriteTile(tiff, tile.data(), left, top, 0, uint16_t(plane));
                    }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
            std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)) + 8);
            // One plane is finished before the next begins, since libtiff has to receive
            // compressed scanlines in sequence.
            for (uint32_t plane = 0; plane < planes; ++plane)
                for (uint32_t y = 0; y < layout.height; ++y) {
                    std::fill(line.begin(), line.end(), 0);
                    tiffdetail::packPixels(layout, 0, y, layout.width, plane, perPixel,
                                           line.data());
                    TIFFWriteScanline(tiff, line.data(), y, uint16_t(plane));
                }
        }
        // Ends the page and leaves an empty directory behind, which is why every tag is set afresh
        // on each turn of the loop.
        TIFFWriteDirectory(tiff);
    }
    // Closing flushes what libtiff still holds, so the bytes may be taken only afterwards.
    TIFFClose(tiff);
    return sink.bytes;
}

// A little-endian file of 8-bit samples laid out as: header, directory,
// strip tables, pixel data, with the given sizes whatever the data holds.
struct HandLaidTiff {
    uint32_t width = 10, height = 8, rowsPerStrip = 2;
    uint16_t samplesPerPixel = 1;  // gray, and extra samples beyond the first
    std::vector<uint8_t> pixels;
    // This goes into the header alone; the directory itself stays at byte 8. A value of 5000
    // therefore makes the header point past the end.
    uint64_t directoryAt = 8;
};

inline TiffBytes layOut(const HandLaidTiff &layout) {
    TiffBytes out = {'I', 'I', 42, 0};
    auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint64_t v) {
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    put32(layout.directoryAt);
    // Rounds up, so 8 rows in strips of 2 give 4 strips and 9 rows would give 5.
    const uint32_t strips = (layout.height + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
    // The size is declared in full for every strip, even where the last has fewer rows or pixels
    // holds less.
    const uint32_t stripBytes = layout.rowsPerStrip * layout.width * layout.samplesPerPixel;
    const uint32_t entries = 9;
    // With nine entries the tables start at 8 + 2 + 108 + 4 = 122. Four strips need 32 bytes of
    // tables, so the pixels start at 154.
    const uint32_t tablesAt = 8 + 2 + entries * 12 + 4;
    const uint32_t dataAt = tablesAt + (strips > 1 ? 8 * strips : 0);
    put16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        // A SHORT sits in the first two bytes of this field; in little-endian order a 32-bit write
        // puts it there.
        put32(value);
    };
    entry(256, TIFF_LONG, 1, layout.width);
    entry(257, TIFF_LONG, 1, layout.height);
    entry(258, TIFF_SHORT, 1, 8);
    entry(259, TIFF_SHORT, 1, COMPRESSION_NONE);
    entry(262, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK);
    // A single LONG fits in the entry itself, so with one strip the field holds the data's offset;
    // with more it holds the offset of the table.
    entry(273, TIFF_LONG, strips, strips > 1 ? tablesAt : dataAt);
    entry(277, TIFF_SHORT, 1, layout.samplesPerPixel);
    entry(278, TIFF_LONG, 1, layout.rowsPerStrip);
    entry(279, TIFF_LONG, strips, strips > 1 ? tablesAt + 4 * strips : stripBytes);
    put32(0);  // no next directory
    if (strips > 1) {
        // Offsets come first and sizes second, as the entries for tags 273 and 279 assume.
        for (uint32_t s = 0; s < strips; ++s) put32(dataAt + s * stripBytes);
        for (uint32_t s = 0; s < strips; ++s) put32(stripBytes);
    }
    out.insert(out.end(), layout.pixels.begin(), layout.pixels.end());
    return out;
}

// A little-endian file of 1 or 4-bit gray in uncompressed tiles of any
// width (libtiff writes only multiples of 16; it reads others), laid out as:
// header, directory, tile tables, tiles.
struct HandLaidTiles {
    uint32_t width = 30, height = 6;
    uint16_t bitsPerSample = 1;
    uint32_t tileWidth = 12, tileHeight = 4;
    std::function<uint32_t(uint32_t x, uint32_t y)> sample;
};

inline TiffBytes layOutTiles(const HandLaidTiles &layout) {
    TiffBytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) {
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // The defaults give 3 tiles across (30 / 12) and 2 down (6 / 4), both rounded up, so 6 tiles.
    const uint32_t across = (layout.width + layout.tileWidth - 1) / layout.tileWidth;
    const uint32_t down = (layout.height + layout.tileHeight - 1) / layout.tileHeight;
    const uint32_t tiles = across * down;
    // Each tile row is padded to a whole byte: 12 one-bit pixels take 2 bytes, and a tile of 4
    // rows takes 8.
    const uint32_t rowBytes = (layout.tileWidth * layout.bitsPerSample + 7) / 8;
    const uint32_t tileBytes = rowBytes * layout.tileHeight;
    const uint32_t entries = 10;
    const uint32_t tablesAt = 8 + 2 + entries * 12 + 4;
    const uint32_t dataAt = tablesAt + 8 * tiles;
    put16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    entry(256, TIFF_LONG, 1, layout.width);
    entry(257, TIFF_LONG, 1, layout.height);
    entry(258, TIFF_SHORT, 1, layout.bitsPerSample);
    entry(259, TIFF_SHORT, 1, COMPRESSION_NONE);
    entry(262, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK);
    entry(277, TIFF_SHORT, 1, 1);
    entry(322, TIFF_LONG, 1, layout.tileWidth);
    entry(323, TIFF_LONG, 1, layout.tileHeight);
    // The field holds the offset of a table, which suits two or more tiles; a lone value would
    // have to stand in the entry itself.
    entry(324, TIFF_LONG, tiles, tablesAt);
    entry(325, TIFF_LONG, tiles, tablesAt + 4 * tiles);
    put32(0);  // no next directory
    for (uint32_t t = 0; t < tiles; ++t) put32(dataAt + t * tileBytes);
    for (uint32_t t = 0; t < tiles; ++t) put32(tileBytes);
    const uint32_t bits = layout.bitsPerSample;
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
            TiffBytes tile(tileBytes, 0);
            for (uint32_t r = 0; r < layout.tileHeight; ++r)
                for (uint32_t c = 0; c < layout.tileWidth; ++c) {
                    const uint32_t x = tx * layout.tileWidth + c, y = ty * layout.tileHeight + r;
                    if (x >= layout.width || y >= layout.height) continue;
                    const uint32_t bit = r * rowBytes * 8 + c * bits;
                    // Places the sample from the top of the byte down: at 4 bits, column 0 is
                    // shifted by 4 and column 1 by 0. The sample must fit its bits, and the depth
                    // must divide 8.
                    tile[bit / 8] |= uint8_t(layout.sample(x, y) << (8 - bits - bit % 8));
                }
            out.insert(out.end(), tile.begin(), tile.end());
        }
    return out;
}

// Changes every value of a SHORT or LONG tag of the first directory of a
// little-endian classic file; false when the tag is not there.
inline bool patchTiffTag(TiffBytes &bytes, uint16_t tag,
                         const std::function<uint32_t(uint32_t)> &change) {
    auto read = [&](size_t at, int width) {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
        return v;
    };
    const size_t directory = read(4, 4);
    const uint32_t entries = read(directory, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = directory + 2 + i * 12;
        if (read(at, 2) != tag) continue;
        // Every type but SHORT is handled as four bytes wide.
        const int width = read(at + 2, 2) == TIFF_SHORT ? 2 : 4;
        const uint32_t count = read(at + 4, 4);
        // Values of up to four bytes in total stand in the entry, such as one LONG or two SHORTs;
        // otherwise the entry gives their offset.
        const size_t values = count * uint32_t(width) <= 4 ? at + 8 : read(at + 8, 4);
        for (uint32_t n = 0; n < count; ++n) {
            const size_t where = values + n * size_t(width);
            const uint32_t value = change(read(where, width));
            for (int b = 0; b < width; ++b) bytes[where + size_t(b)] = uint8_t(value >> (8 * b));
        }
        return true;
    }
    return false;
}

}  // namespace tktest
