/*
 * Converts a picture by building a complete new bitmap in a local handle and handing it to the
 * destination only once that has succeeded. The target format decides the route: row converters
 * for depths above 8 bits and for 24/32-bit to 8-bit gray, index copying when the source palette
 * fits, and gray or palette mapping for the rest. Row converters share one signature and a context
 * filled once per picture. Rows are addressed by display position, so source and result may store
 * them in different directions.
 */
#include "kernel/pixel_convert.h"

#include <cstring>
#include <vector>

#include "kernel/handle_checks.h"
#include "kernel/pixel_rows.h"
#include "kernel/quantize.h"

namespace tk {

namespace {

constexpr int32_t kAnyOrder = -1;

// What a row converter may need besides the two rows.
struct RowContext {
    const struct_TK_Bitmap *src;
    const BitmapMemory *srcMemory;
    int32_t dstBitsPerPixel;
    int32_t dstOrder;
    uint8_t lookup[256 * 4];  // palette sources: each index as destination bytes
    // The scratch buffers hold four channels per pixel and are sized only when generalRow is
    // chosen; the other converters must not touch them.
    std::vector<uint8_t> scratch8;
    std::vector<uint16_t> scratch16;
};

using RowConverter = void (*)(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx);

// ---- fast paths -------------------------------------------------------------

void swap24(const uint8_t *in, uint8_t *out, int32_t width, RowContext &) {
    for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
        // Saved before out[0] is written, so the swap would also be right if both pointers named
        // the same row.
        const uint8_t first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
    }
}

void expand24to32(const uint8_t *in, uint8_t *out, int32_t width, RowContext &) {
    for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        // A 24-bit source has no alpha, so each pixel becomes opaque.
        out[3] = 255;
    }
}

void expandSwap24to32(const uint8_t *in, uint8_t *out, int32_t width, RowContext &) {
    for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
    }
}

void drop32to24(const uint8_t *in, uint8_t *out, int32_t width, RowContext &) {
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

void dropSwap32to24(const uint8_t *in, uint8_t *out, int32_t width, RowContext &) {
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void swap32(const uint8_t *in, uint8_t *out, int32_t width, RowContext &) {
    for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
        const uint8_t first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
        // Alpha stays in the fourth byte in both orders; only red and blue trade places.
        out[3] = in[3];
    }
}

void lookup8to24(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx) {
    // Entries are already in destination order, which lets one function serve both BGR and RGB.
    // Copying three of the four bytes leaves the alpha out.
    for (int32_t x = 0; x < width; ++x, out += 3) std::memcpy(out, ctx.lookup + in[x] * 4, 3);
}

void lookup8to32(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx) {
    for (int32_t x = 0; x < width; ++x, out += 4) std::memcpy(out, ctx.lookup + in[x] * 4, 4);
}

void luma24to8(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx) {
    // luma() takes red, green, blue, so the source order decides which end of the pixel is passed
    // first.
    const bool rgb = ctx.src->Order == TK_ORDER_RGB;
    for (int32_t x = 0; x < width; ++x, in += 3)
        out[x] = rgb ? luma(in[0], in[1], in[2]) : luma(in[2], in[1], in[0]);
}

void luma32to8(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx) {
    const bool rgb = ctx.src->Order == TK_ORDER_RGB;
    // The step of four passes over alpha, which has no influence on the gray value.
    for (int32_t x = 0; x < width; ++x, in += 4)
        out[x] = rgb ? luma(in[0], in[1], in[2]) : luma(in[2], in[1], in[0]);
}

// One supported pair of formats. Depths and destination order must match exactly; the source order
// must too, unless it is kAnyOrder.
struct FastPath {
    int32_t srcBits, srcOrder, dstBits, dstOrder;
    RowConverter convert;
};

// srcOrder kAnyOrder: any palette source (colours come from the palette).
const FastPath kFastPaths[] = {
    {24, TK_ORDER_BGR, 24, TK_ORDER_RGB, swap24},
    {24, TK_ORDER_RGB, 24, TK_ORDER_BGR, swap24},
    {24, TK_ORDER_BGR, 32, TK_ORDER_BGR, expand24to32},
    {24, TK_ORDER_RGB, 32, TK_ORDER_RGB, expand24to32},
    {24, TK_ORDER_BGR, 32, TK_ORDER_RGB, expandSwap24to32},
    {24, TK_ORDER_RGB, 32, TK_ORDER_BGR, expandSwap24to32},
    {32, TK_ORDER_BGR, 24, TK_ORDER_BGR, drop32to24},
    {32, TK_ORDER_RGB, 24, TK_ORDER_RGB, drop32to24},
    {32, TK_ORDER_BGR, 24, TK_ORDER_RGB, dropSwap32to24},
    {32, TK_ORDER_RGB, 24, TK_ORDER_BGR, dropSwap32to24},
    {32, TK_ORDER_BGR, 32, TK_ORDER_RGB, swap32},
    {32, TK_ORDER_RGB, 32, TK_ORDER_BGR, swap32},
    {8, kAnyOrder, 24, TK_ORDER_BGR, lookup8to24},
    {8, kAnyOrder, 24, TK_ORDER_RGB, lookup8to24},
    {8, kAnyOrder, 32, TK_ORDER_BGR, lookup8to32},
    {8, kAnyOrder, 32, TK_ORDER_RGB, lookup8to32},
    {24, TK_ORDER_BGR, 8, TK_ORDER_GRAY, luma24to8},
    {24, TK_ORDER_RGB, 8, TK_ORDER_GRAY, luma24to8},
    {32, TK_ORDER_BGR, 8, TK_ORDER_GRAY, luma32to8},
    {32, TK_ORDER_RGB, 8, TK_ORDER_GRAY, luma32to8},
};

// ---- the general path ----------------------------------------------------------
// Every pixel through B, G, R, A: 16-bit channels when either side has more
// than 8 bits per channel, so that nothing is lost on the way.

bool hasWideChannels(int32_t bitsPerPixel, int32_t order) {
    // 16-bit colour is not wide: it holds 5 bits per channel, which 8-bit scratch carries without
    // loss. Only 16-bit gray and the 48 and 64-bit depths need the larger scratch.
    return bitsPerPixel >= 48 || (bitsPerPixel == 16 && order == TK_ORDER_GRAY);
}

// Reads the whole row into scratch and writes it out again in the new format. 24-bit to 16-bit
// colour goes through scratch8, while 48-bit to 24-bit goes through scratch16 because its source
// is wide.
void generalRow(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx) {
    if (hasWideChannels(ctx.src->BitsPerPixel, ctx.src->Order) ||
        hasWideChannels(ctx.dstBitsPerPixel, ctx.dstOrder)) {
        readSpanBGRA16(ctx.src, ctx.srcMemory, in, 0, width, ctx.scratch16.data());
        writeSpanBGRA16(out, ctx.dstBitsPerPixel, ctx.dstOrder, 0, width, ctx.scratch16.data());
    } else {
        readSpanBGRA(ctx.src, ctx.srcMemory, in, 0, width, ctx.scratch8.data());
        writeSpanBGRA(out, ctx.dstBitsPerPixel, ctx.dstOrder, 0, width, ctx.scratch8.data());
    }
}

void copyRow(const uint8_t *in, uint8_t *out, int32_t width, RowContext &ctx) {
    // Right only when depth and order are equal on both sides, which chooseConverter checks before
    // returning this function.
    std::memcpy(out, in, rowStride(width, ctx.dstBitsPerPixel));
}

// Tries a plain copy first, then the table, then the general path. An 8-bit source going to 24-bit
// RGB finds lookup8to24; a 4-bit source has no table entry and ends in generalRow, as does
// anything that goes to 16 bits from another format.
RowConverter chooseConverter(const struct_TK_Bitmap *src, int32_t bitsPerPixel, int32_t order) {
    if (src->BitsPerPixel == bitsPerPixel && src->Order == order) return copyRow;
    const bool paletteSource = isPaletteDepth(src->BitsPerPixel);
    for (const FastPath &path : kFastPaths) {
        if (path.srcBits != src->BitsPerPixel || path.dstBits != bitsPerPixel ||
            path.dstOrder != order)
            continue;
        if (path.srcOrder == kAnyOrder ? paletteSource : path.srcOrder == src->Order)
            return path.convert;
    }
    return generalRow;
}

// Needs srcMemory and dstOrder set beforehand. A palette colour of red 10, green 20, blue 30 is
// stored as 10, 20, 30, 255 for RGB and as 30, 20, 10, 255 for BGR.
void fillLookup(RowContext &ctx) {
    const std::vector<RGBQUAD> &palette = ctx.srcMemory->palette;
    const bool rgb = ctx.dstOrder == TK_ORDER_RGB;
    // All 256 entries are filled, whatever the palette's length, because an 8-bit pixel can hold
    // any index. Those past the palette's end become opaque black.
    for (size_t i = 0; i < 256; ++i) {
        const RGBQUAD c = i < palette.size() ? palette[i] : RGBQUAD{0, 0, 0, 0};
        uint8_t *entry = ctx.lookup + i * 4;
        entry[0] = rgb ? c.rgbRed : c.rgbBlue;
        entry[1] = c.rgbGreen;
        entry[2] = rgb ? c.rgbBlue : c.rgbRed;
        entry[3] = 255;
    }
}

// Converts rows to a depth above 8 bits, or to 8-bit gray from 24/32 bits.
void convertRows(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory, struct_TK_Bitmap *out,
                 BitmapMemory *outMemory) {
    RowContext ctx;
    ctx.src = src;
    ctx.srcMemory = srcMemory;
    ctx.dstBitsPerPixel = out->BitsPerPixel;
    ctx.dstOrder = out->Order;
    const RowConverter convert = chooseConverter(src, out->BitsPerPixel, out->Order);
    // Four channels for each pixel of a row, allocated once here and reused for every row.
    if (convert == generalRow) {
        ctx.scratch8.resize(size_t(src->Width) * 4);
        ctx.scratch16.resize(size_t(src->Width) * 4);
    }
    // The lookup array starts uninitialised, so it must be filled before the first row of a
    // palette source is converted. generalRow reads the palette itself and does not use it.
    if (isPaletteDepth(src->BitsPerPixel)) fillLookup(ctx);
    // displayRow() is given a non-const memory; the source rows are only read through it.
    auto *srcRows = const_cast<BitmapMemory *>(srcMemory);
    for (int32_t y = 0; y < src->Height; ++y)
        convert(displayRow(src, srcRows, y), displayRow(out, outMemory, y), src->Width, ctx);
}

// Widens palette indices (1 -> 4 -> 8 bits) keeping the palette.
void widenIndices(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory, struct_TK_Bitmap *out,
                  BitmapMemory *outMemory) {
    auto *srcRows = const_cast<BitmapMemory *>(srcMemory);
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t *in = displayRow(src, srcRows, y);
        uint8_t *target = displayRow(out, outMemory, y);
        if (src->BitsPerPixel == out->BitsPerPixel) {
            // With equal depths the packed indices are already right, so whole rows are copied.
            std::memcpy(target, in, rowStride(src->Width, src->BitsPerPixel));
            continue;
        }
        // The index value itself does not change, only the room it takes: index 9 in a 4-bit pixel
        // becomes the byte 9 in an 8-bit one. The target depth must therefore not be smaller than
        // the source depth.
        for (int32_t x = 0; x < src->Width; ++x)
            putIndex(target, x, out->BitsPerPixel, indexAt(in, x, src->BitsPerPixel));
    }
}

// Palette depth alone is not enough: a colour palette has the same depths, and only the gray order
// tells the two apart.
bool isGrayRamp(const struct_TK_Bitmap *bitmap) {
    return isPaletteDepth(bitmap->BitsPerPixel) && bitmap->Order == TK_ORDER_GRAY;
}

// Builds the converted picture in `out`, a handle naming nothing.
int convertInto(struct_TK_Bitmap *out, const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
                int32_t bitsPerPixel, int32_t order) {
    const int32_t width = src->Width, height = src->Height;
    MemoryRef outMemory;
    if (!isPaletteDepth(bitsPerPixel)) {
        const int status =
            allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT, nullptr, 0);
        if (status != TK_SUCCESS) return status;
        // The handle names a memory only after allocate() has succeeded, so it is resolved here
        // and not earlier.
        outMemory = resolve(out);
        convertRows(src, srcMemory, out, outMemory);
        return TK_SUCCESS;
    }
    if (order == TK_ORDER_GRAY) {
        const int status =
            allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT, nullptr, 0);
        if (status != TK_SUCCESS) return status;
        outMemory = resolve(out);
        // Three ways to gray: a gray source of the same depth is copied index by index, 24 and
        // 32-bit sources going to 8 bits take the luma row converters, and everything else, such
        // as 48-bit colour or a 4-bit colour palette, goes through mapToGray().
        if (isGrayRamp(src) && src->BitsPerPixel == bitsPerPixel)
            widenIndices(src, srcMemory, out, outMemory);
        else if (bitsPerPixel == 8 && (src->BitsPerPixel == 24 || src->BitsPerPixel == 32))
            convertRows(src, srcMemory, out, outMemory);
        else
            mapToGray(src, srcMemory, out, outMemory);
        return TK_SUCCESS;
    }
    // Reached only for colour orders, since gray has returned above. A 4-bit source going to 8
    // bits qualifies; an 8-bit source going to 4 bits does not, as its indices may exceed 15, and
    // gets a newly chosen palette below.
    if (isPaletteDepth(src->BitsPerPixel) && src->BitsPerPixel <= bitsPerPixel) {
        // Every index of the source fits: the palette goes along unchanged.
        const int status = allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                    srcMemory->palette.data(), uint32_t(srcMemory->palette.size()));
        if (status != TK_SUCCESS) return status;
        // The count comes from the source, replacing whatever allocate() set for the new bitmap.
        out->ColorsUsed = usedColours(src, srcMemory);
        outMemory = resolve(out);
        widenIndices(src, srcMemory, out, outMemory);
        return TK_SUCCESS;
    }
    // The shift gives the number of colours the depth can index: 2 for 1 bit, 16 for 4 bits and
    // 256 for 8 bits.
    const ChosenPalette palette = choosePalette(src, srcMemory, 1u << bitsPerPixel);
    const int status = allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                palette.colors.data(), uint32_t(palette.colors.size()));
    if (status != TK_SUCCESS) return status;
    outMemory = resolve(out);
    mapToPalette(src, srcMemory, palette, out, outMemory);
    return TK_SUCCESS;
}

}  // namespace

// Each check and the conversion itself come before the first change to dst, so a failure leaves
// the caller's bitmap as it was. A null dst, an unusable source and an invalid format are refused
// before anything is allocated.
int convertBitmap(struct_TK_Bitmap *dst, const struct_TK_Bitmap *src, int32_t bitsPerPixel,
                  int32_t order) {
    if (!dst) return TK_ERR_INVALID_PARAM;
    // Held until the function returns, so the source pixels stay alive while they are read, even
    // if the handle is freed on another thread.
    MemoryRef srcMemory;
    const int checked = requireBitmap(src, &srcMemory);
    if (checked != TK_SUCCESS) return checked;
    if (!isValidFormat(bitsPerPixel, order)) return TK_ERR_INVALID_PARAM;

    // Zeroed because convertInto() expects a handle that names nothing.
    struct_TK_Bitmap out;
    std::memset(&out, 0, sizeof(out));
    const int status = convertInto(&out, src, srcMemory, bitsPerPixel, order);
    if (status != TK_SUCCESS) return status;
    // Combined with OR so that the flags set during allocation are kept. Of the source's flags
    // only transparency is carried over.
    out.Flags |= src->Flags & TK_BITMAP_TRANSPARENT;
    out.TransparentColor = src->TransparentColor;
    out.BackgroundColor = src->BackgroundColor;
    out.XResolution = src->XResolution;
    out.YResolution = src->YResolution;
    // This compares handle addresses, not pixels: two separate handles take the other branch even
    // when they name the same memory.
    if (dst == src) {
        // The picture keeps its geometry, so its paint region stays valid.
        const MemoryRef outMemory = resolve(&out);
        // Must happen before transfer(), which gives up the old memory and its region with it.
        outMemory->region = std::move(srcMemory->region);
        transfer(dst, &out);  // frees the source memory, keeps the handle's own fields
    } else {
        // The old picture of dst is released only now, when its replacement is complete; the
        // assignment then overwrites the whole handle.
        release(dst);
        *dst = out;
    }
    return TK_SUCCESS;
}

// Passes the full width from pixel 0, so it works for every depth that readSpanBGRA knows and
// needs no format checks of its own.
void readRowBGRA(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y, uint8_t *out) {
    readSpanBGRA(bitmap, memory, displayRow(bitmap, memory, y), 0, bitmap->Width, out);
}

}  // namespace tk
