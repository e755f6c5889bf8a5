// The converter's fast paths: a table of (source, destination) layouts,
// each giving the bytes the general path gives, faster. Pairs not in the
// table take the general path.
#include <cstring>

#include "raster/pixel_format.h"
#include "row_paths.h"

namespace raster {
namespace {

using Path = RowConverter::FastPath;

// Fits only layouts whose pixels mean the same on both sides. The buffers must not overlap, as
// memcpy requires.
template <size_t kBytes>
void copyPixels(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    std::memcpy(out, in, size_t(count) * kBytes);
}

// Three bytes in, their order turned around.
void swap24(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    for (int x = 0; x < count; ++x, in += 3, out += 3) {
        // Saved before out[0] is written, so the row may also be turned around in place.
        const uint8_t first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
    }
}

// kSwap exchanges red and blue, and kFourth is the byte writeBgra would store: 255 as alpha, 0 for
// Bgrx32. The output grows faster than the input is read, so it can't work in place.
template <bool kSwap, uint8_t kFourth>
void expand24to32(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    for (int x = 0; x < count; ++x, in += 3, out += 4) {
        out[0] = kSwap ? in[2] : in[0];
        out[1] = in[1];
        out[2] = kSwap ? in[0] : in[2];
        out[3] = kFourth;
    }
}

// The fourth byte, alpha or spare, is dropped without affecting the colour, just as on the general
// path.
template <bool kSwap>
void drop32to24(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    for (int x = 0; x < count; ++x, in += 4, out += 3) {
        out[0] = kSwap ? in[2] : in[0];
        out[1] = in[1];
        out[2] = kSwap ? in[0] : in[2];
    }
}

// Alpha moves along unchanged. As the first byte is saved, source and destination may be the same
// row.
template <bool kSwap>
void swap32(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    for (int x = 0; x < count; ++x, in += 4, out += 4) {
        const uint8_t first = in[0];
        out[0] = kSwap ? in[2] : first;
        out[1] = in[1];
        out[2] = kSwap ? first : in[2];
        out[3] = in[3];
    }
}

// The fourth byte set: 0 for Bgrx32, 255 (opaque) from it.
template <uint8_t kFourth>
void setFourth(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    for (int x = 0; x < count; ++x, in += 4, out += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        // The top byte of the word is the fourth byte in memory on a little-endian machine; the
        // three colour bytes pass through untouched.
        v = (v & 0x00FFFFFFu) | (uint32_t(kFourth) << 24);
        std::memcpy(out, &v, 4);
    }
}

// Entries lie four bytes apart even for 24-bit pixels and already have the destination's byte
// order, so one function serves both Bgr24 and Rgb24.
void lookup8to24(const uint8_t *in, uint8_t *out, int count, const RowConverter &c) {
    for (int x = 0; x < count; ++x, out += 3) std::memcpy(out, c.indexLookup() + in[x] * 4, 3);
}

// Takes the fourth byte from the table as well, which is 255 or 0 as the destination layout wants
// it.
void lookup8to32(const uint8_t *in, uint8_t *out, int count, const RowConverter &c) {
    for (int x = 0; x < count; ++x, out += 4) std::memcpy(out, c.indexLookup() + in[x] * 4, 4);
}

// kRgb tells whether red comes first. A fourth byte is stepped over, and luma is the same function
// writeBgra uses, so the levels agree.
template <int kBytes, bool kRgb>
void lumaTo8(const uint8_t *in, uint8_t *out, int count, const RowConverter &) {
    for (int x = 0; x < count; ++x, in += kBytes)
        out[x] = kRgb ? luma(in[0], in[1], in[2]) : luma(in[2], in[1], in[0]);
}

struct FastPathEntry {
    Layout from, to;
    Path path;
};

constexpr uint8_t kOpaque = 255;

// Entries are matched by layout alone, so a pair belongs here only if nothing else in the formats
// matters. Masked pixels are left out because their masks may differ, and Index8 to Index8 because
// the colour tables may. Both layouts must have whole-byte pixels, since convert steps to the
// first pixel in bytes.
const FastPathEntry kFastPaths[] = {
    {Layout::Gray8, Layout::Gray8, copyPixels<1>},
    {Layout::Gray16, Layout::Gray16, copyPixels<2>},
    {Layout::Bgr24, Layout::Bgr24, copyPixels<3>},
    {Layout::Rgb24, Layout::Rgb24, copyPixels<3>},
    {Layout::Bgra32, Layout::Bgra32, copyPixels<4>},
    {Layout::Rgba32, Layout::Rgba32, copyPixels<4>},
    {Layout::Bgr48, Layout::Bgr48, copyPixels<6>},
    {Layout::Rgb48, Layout::Rgb48, copyPixels<6>},
    {Layout::Bgra64, Layout::Bgra64, copyPixels<8>},
    {Layout::Rgba64, Layout::Rgba64, copyPixels<8>},
    {Layout::Bgr24, Layout::Rgb24, swap24},
    {Layout::Rgb24, Layout::Bgr24, swap24},
    {Layout::Bgr24, Layout::Bgra32, expand24to32<false, kOpaque>},
    {Layout::Rgb24, Layout::Rgba32, expand24to32<false, kOpaque>},
    {Layout::Bgr24, Layout::Rgba32, expand24to32<true, kOpaque>},
    {Layout::Rgb24, Layout::Bgra32, expand24to32<true, kOpaque>},
    {Layout::Bgr24, Layout::Bgrx32, expand24to32<false, 0>},
    {Layout::Rgb24, Layout::Bgrx32, expand24to32<true, 0>},
    {Layout::Bgra32, Layout::Bgr24, drop32to24<false>},
    {Layout::Rgba32, Layout::Rgb24, drop32to24<false>},
    {Layout::Bgrx32, Layout::Bgr24, drop32to24<false>},
    {Layout::Bgra32, Layout::Rgb24, drop32to24<true>},
    {Layout::Rgba32, Layout::Bgr24, drop32to24<true>},
    {Layout::Bgra32, Layout::Rgba32, swap32<true>},
    {Layout::Rgba32, Layout::Bgra32, swap32<true>},
    {Layout::Bgrx32, Layout::Bgrx32, setFourth<0>},
    {Layout::Bgra32, Layout::Bgrx32, setFourth<0>},
    {Layout::Bgrx32, Layout::Bgra32, setFourth<kOpaque>},
    {Layout::Index8, Layout::Bgr24, lookup8to24},
    {Layout::Index8, Layout::Rgb24, lookup8to24},
    {Layout::Index8, Layout::Bgra32, lookup8to32},
    {Layout::Index8, Layout::Rgba32, lookup8to32},
    {Layout::Index8, Layout::Bgrx32, lookup8to32},
    {Layout::Bgr24, Layout::Gray8, lumaTo8<3, false>},
    {Layout::Rgb24, Layout::Gray8, lumaTo8<3, true>},
    {Layout::Bgra32, Layout::Gray8, lumaTo8<4, false>},
    {Layout::Rgba32, Layout::Gray8, lumaTo8<4, true>},
    {Layout::Bgrx32, Layout::Gray8, lumaTo8<4, false>},
};

}  // namespace

RowConverter::RowConverter(const PixelFormat &from, const PixelFormat &to) : from_(from), to_(to) {
    for (const FastPathEntry &entry : kFastPaths) {
        if (entry.from == from.layout && entry.to == to.layout) {
            fast_ = entry.path;
            break;
        }
    }
    // Only the Index8 paths use the lookup. It is filled once here, so later changes to the colour
    // table don't reach it, and indices past the table's end become black through readBgra.
    if (from.layout == Layout::Index8 && fast_) {
        // Each index as the destination's bytes, through the general path.
        uint8_t indices[256];
        for (int i = 0; i < 256; ++i) indices[i] = uint8_t(i);
        uint8_t converted[256 * 4];
        // The qualifier is needed because the plain name would find the member function of the
        // same name.
        raster::convertGeneral(from, indices, 0, to, converted, 0, 256);
        const size_t bytes = size_t(bitsPerPixel(to.layout)) / 8;
        // Converted pixels are packed, while lookup entries are four bytes apart. For Bgr24, index
        // 2 moves from offset 6 to offset 8.
        for (size_t i = 0; i < 256; ++i) std::memcpy(lookup_ + i * 4, converted + i * bytes, bytes);
    }
}

void RowConverter::convert(const uint8_t *in, int fromX, uint8_t *out, int toX, int count) const {
    // A negative count must stop here, since copyPixels would turn it into a huge size.
    if (count <= 0) return;
    if (!fast_) {
        raster::convertGeneral(from_, in, fromX, to_, out, toX, count);
        return;
    }
    // Fast paths know nothing of pixel positions, so the pointers are moved to the first pixel
    // here. The division is exact for the layouts in the table.
    const size_t fromBytes = size_t(bitsPerPixel(from_.layout)) / 8;
    const size_t toBytes = size_t(bitsPerPixel(to_.layout)) / 8;
    fast_(in + size_t(fromX) * fromBytes, out + size_t(toX) * toBytes, count, *this);
}

// Takes the general path even when a fast one was chosen, with the same arguments and the same
// handling of empty counts as convert.
void RowConverter::convertGeneral(const uint8_t *in, int fromX, uint8_t *out, int toX,
                                  int count) const {
    if (count > 0) raster::convertGeneral(from_, in, fromX, to_, out, toX, count);
}

}  // namespace raster
