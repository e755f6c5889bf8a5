/*
 * Scales pictures with the raster library's row scaler, either whole into a new bitmap
 * (scalePicture) or from a source rectangle into rows the caller supplies (scaleIntoRows).
 * Rectangles become a ScaleGeometry, this becomes one mapping per axis, and the scaler then pulls
 * rows from PictureRows and hands results to a target object. scalePicture has three routes: 24
 * and 32-bit pictures are scaled as stored, nearest scaling at other depths copies stored pixels,
 * and the rest passes through a 32-bit copy. The source picture is not altered on any route.
 */
#include "kernel/scale.h"

#include <cstring>
#include <new>

#include "kernel/handle_checks.h"
#include "kernel/pixel_convert.h"
#include "kernel/pixel_rows.h"
#include "kernel/quantize.h"

namespace tk {

using raster::AxisFilter;
using raster::AxisMapping;
using raster::AxisRequest;

// An unknown value leaves *mode unset, so the result must be checked before the mode is used.
bool scaleModeFromResizeMode(uint32_t resizeMode, ScaleMode *mode) {
    switch (resizeMode) {
        case TK_RESIZE_NEAREST:
            *mode = ScaleMode::Nearest;
            return true;
        case TK_RESIZE_RESAMPLE:
            *mode = ScaleMode::Resample;
            return true;
        case TK_RESIZE_BICUBIC:
            *mode = ScaleMode::Bicubic;
            return true;
        case TK_RESIZE_LANCZOS:
            *mode = ScaleMode::Lanczos;
            return true;
        default:
            return false;
    }
}

// Asked once per axis with that axis's own extents, so a picture that shrinks in width and grows
// in height can get a different filter for each. Modes without a case of their own mean nearest.
AxisFilter axisFilter(ScaleMode mode, int64_t sourceExtent, int64_t destExtent) {
    switch (mode) {
        case ScaleMode::Resample:
            return raster::resampleFilter(sourceExtent, destExtent);
        case ScaleMode::Bicubic:
            return raster::bicubicFilter(sourceExtent, destExtent);
        case ScaleMode::Lanczos:
            return raster::lanczosFilter(sourceExtent, destExtent);
        default:
            return AxisFilter::Nearest;
    }
}

// ---- source rows ---------------------------------------------------------------

PictureRows::PictureRows(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, Layout layout,
                         Coverage coverage)
    : bitmap_(bitmap), memory_(memory), coverage_(coverage) {
    const int32_t bpp = bitmap->BitsPerPixel;
    const bool byteChannels = bpp == 24 || bpp == 32;
    // Stored rows can be handed out unchanged when the reader accepts any order or the picture is
    // already B, G, R. A 24-bit RGB picture thus gives its own rows for AsStored but decoded ones
    // for Bgr.
    const bool orderFits = layout == Layout::AsStored || bitmap->Order == TK_ORDER_BGR;
    // Coverage is written into the alpha byte, which needs a decoded copy: the picture's own rows
    // must not be changed.
    stored_ = byteChannels && orderFits && !coverage.any();
    // Decoded rows have four channels whatever the depth; only undecoded 24-bit rows have three.
    channels_ = stored_ && bpp == 24 ? 3 : 4;
}

// The pointer returned stands at pixel `first`, not at the start of the row. It leads into the
// picture itself for stored rows and into a buffer for decoded ones; null means that the buffer
// could not be had.
const uint8_t *PictureRows::row(int row, int first, int count) {
    const uint8_t *stored = displayRow(bitmap_, memory_, row);
    if (stored_) return stored + size_t(first) * size_t(channels_);
    uint8_t *out = decoded_.next(size_t(count) * 4);
    if (!out) return nullptr;
    readSpanBGRA(bitmap_, memory_, stored, first, count, out);
    if (!coverage_.any()) return out;

    // Covered pixels are opaque; the others are left out, with no colour.
    for (int i = 0; i < count; ++i) {
        // The match is made on the decoded pixel, before its alpha is overwritten. With any
        // coverage in use, the alpha a 32-bit picture stores is replaced by 0 or 255.
        uint8_t *p = out + size_t(i) * 4;
        if (coverage_.transparent && coverage_.transparent->matches(p))
            std::memset(p, 0, 4);
        else
            p[3] = 255;
    }
    if (coverage_.region) {
        // Region runs are in picture coordinates, whereas `out` begins at pixel `first`; hence the
        // x - first in the offsets below.
        coverage_.region->rowRuns(row, runs_);
        int x = first;
        const int end = first + count;
        // Clears the gaps between runs, with x as the first pixel not yet settled. For first = 10,
        // count = 10 and runs [5, 12) and [15, 18), the first run moves x to 12, the second clears
        // 12 to 14 and moves x to 18, and the step after the loop clears 18 and 19.
        for (const auto &[lo, hi] : runs_) {
            const int outsideEnd = std::min(std::max(lo, x), end);
            if (outsideEnd > x)
                std::memset(out + size_t(x - first) * 4, 0, size_t(outsideEnd - x) * 4);
            // The outer max keeps x from going back when a run ends left of the span.
            x = std::max(x, std::min(hi, end));
        }
        // Without any run on this row x is still `first`, and the whole span is cleared.
        if (end > x) std::memset(out + size_t(x - first) * 4, 0, size_t(end - x) * 4);
    }
    return out;
}

// ---- geometry ------------------------------------------------------------------

namespace {

// Rectangles of zero width or height are not inverted and pass; only edges in the wrong order are
// refused.
bool inverted(const RECT &rect) { return rect.right < rect.left || rect.bottom < rect.top; }

// The edges arrive as 64-bit values so that their difference cannot overflow: -2000000000 to
// 2000000000 is an extent of 4000000000, too large for 32 bits. sourceLength is the length of the
// whole picture along the axis, not that of the rectangle.
void setAxis(AxisRequest &axis, int64_t sourceLo, int64_t sourceHi, int64_t destLo, int64_t destHi,
             int32_t sourceLength) {
    axis.sourceStart = sourceLo;
    axis.sourceExtent = sourceHi - sourceLo;
    axis.destStart = destLo;
    axis.destExtent = destHi - destLo;
    axis.sourceLength = sourceLength;
}

}  // namespace

// A null `source` means the whole picture, and null clips mean none. All rectangles are checked
// before *geometry is written, so a refusal leaves it as it was. The destination lengths are not
// set here but in buildMappings.
int makeGeometry(const struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                 const RECT &dest, const RECT *destClip, ScaleGeometry *geometry) {
    const RECT whole{0, 0, bitmap->Width, bitmap->Height};
    const RECT &from = source ? *source : whole;
    if (inverted(from) || inverted(dest) || (sourceClip && inverted(*sourceClip)) ||
        (destClip && inverted(*destClip)))
        return TK_ERR_INVALID_PARAM;
    *geometry = ScaleGeometry();
    setAxis(geometry->horizontal, from.left, from.right, dest.left, dest.right, bitmap->Width);
    setAxis(geometry->vertical, from.top, from.bottom, dest.top, dest.bottom, bitmap->Height);
    // Without a clip these fields keep the defaults of the fresh ScaleGeometry.
    if (sourceClip) {
        geometry->horizontal.sourceClipLo = sourceClip->left;
        geometry->horizontal.sourceClipHi = sourceClip->right;
        geometry->vertical.sourceClipLo = sourceClip->top;
        geometry->vertical.sourceClipHi = sourceClip->bottom;
    }
    if (destClip) {
        geometry->horizontal.destClipLo = destClip->left;
        geometry->horizontal.destClipHi = destClip->right;
        geometry->vertical.destClipLo = destClip->top;
        geometry->vertical.destClipHi = destClip->bottom;
    }
    return TK_SUCCESS;
}

// ---- targets -------------------------------------------------------------------

namespace {

// Rows in memory, three or four bytes a pixel.
class RowsTarget : public raster::ScaleTarget {
public:
    RowsTarget(uint8_t *rows, size_t stride, int channels)
        : rows_(rows), stride_(stride), channels_(channels) {}
    int channels() const override { return channels_; }
    bool keepsFourth() const override { return true; }
    uint8_t fourthFill() const override { return 255; }
    // Only four-byte rows are offered for writing in place; for three-byte rows the null sends the
    // pixels through put.
    uint8_t *directRow(int y) override { return channels_ == 4 ? rowAt(y) : nullptr; }
    void put(int y, int x, int count, const uint8_t *pixels) override {
        // Positions and counts are in pixels: with three channels, x = 10 and count = 4 copy 12
        // bytes to offset 30.
        std::memcpy(rowAt(y) + size_t(x) * size_t(channels_), pixels,
                    size_t(count) * size_t(channels_));
    }

private:
    uint8_t *rowAt(int y) { return rows_ + size_t(y) * stride_; }
    uint8_t *rows_;
    size_t stride_;
    int channels_;
};

// The rows of a toolkit picture, whatever its view.
class PictureTarget : public raster::ScaleTarget {
public:
    // The division gives 3 or 4 channels for 24 and 32 bits, the depths that scaleStored is called
    // with. Bitmap and memory are borrowed and must outlive the target.
    PictureTarget(const struct_TK_Bitmap *bitmap, BitmapMemory *memory)
        : bitmap_(bitmap), memory_(memory), channels_(bitmap->BitsPerPixel / 8) {}
    int channels() const override { return channels_; }
    bool keepsFourth() const override { return true; }
    uint8_t fourthFill() const override { return 255; }
    uint8_t *directRow(int y) override {
        return channels_ == 4 ? displayRow(bitmap_, memory_, y) : nullptr;
    }
    void put(int y, int x, int count, const uint8_t *pixels) override {
        // Rows are looked up one by one because y counts displayed rows, whose place in memory
        // depends on the picture's view.
        std::memcpy(displayRow(bitmap_, memory_, y) + size_t(x) * size_t(channels_), pixels,
                    size_t(count) * size_t(channels_));
    }

private:
    const struct_TK_Bitmap *bitmap_;
    BitmapMemory *memory_;
    int channels_;
};

struct Mappings {
    AxisMapping columns, rows;
};

// The geometry is taken by value, so the lengths are set on a copy. Length is the size of the
// target and extent that of the destination rectangle: scaling to 100 pixels inside rows of 640
// has extent 100 and length 640.
int buildMappings(ScaleGeometry geometry, int32_t destWidth, int32_t destHeight, ScaleMode mode,
                  Mappings *out) {
    geometry.horizontal.destLength = destWidth;
    geometry.vertical.destLength = destHeight;
    const AxisFilter columns =
        axisFilter(mode, geometry.horizontal.sourceExtent, geometry.horizontal.destExtent);
    const AxisFilter rows =
        axisFilter(mode, geometry.vertical.sourceExtent, geometry.vertical.destExtent);
    if (!raster::buildAxisMapping(geometry.horizontal, columns, out->columns) ||
        !raster::buildAxisMapping(geometry.vertical, rows, out->rows))
        return TK_ERR_NO_MEMORY;
    return TK_SUCCESS;
}

// The whole picture onto a new picture of width x height.
int wholeMappings(const struct_TK_Bitmap *bitmap, int32_t width, int32_t height, ScaleMode mode,
                  Mappings *out) {
    // The destination rectangle is the entire new picture, so extent and length agree on both
    // axes.
    ScaleGeometry geometry;
    const RECT dest{0, 0, width, height};
    const int status = makeGeometry(bitmap, nullptr, nullptr, dest, nullptr, &geometry);
    return status == TK_SUCCESS ? buildMappings(geometry, width, height, mode, out) : status;
}

// 24 and 32-bit pictures scale as they are stored.
int scaleStored(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t width, int32_t height,
                ScaleMode mode, struct_TK_Bitmap *out) {
    // The mappings come before the allocation, so a failure here leaves nothing in `out` to
    // release.
    Mappings mappings;
    int status = wholeMappings(bitmap, width, height, mode, &mappings);
    if (status != TK_SUCCESS) return status;
    // The new picture has the source's depth and order, which is what lets the channels pass
    // through AsStored without being swapped.
    status = allocate(out, width, height, bitmap->BitsPerPixel, bitmap->Order,
                      bitmap->ViewPerspective, nullptr, 0);
    if (status != TK_SUCCESS) return status;
    PictureRows source(bitmap, memory, PictureRows::Layout::AsStored);
    MemoryRef outMemory = resolve(out);
    PictureTarget target(out, outMemory);
    if (!raster::scaleRows(source, mappings.columns, mappings.rows, target)) {
        // A picture scaled only in part is not handed back.
        release(out);
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

// Nearest scaling at any depth moves whole stored pixels (palette indices
// included), along the same mappings the scaler uses.
int scaleNearestPixels(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t width,
                       int32_t height, struct_TK_Bitmap *out) {
    Mappings mappings;
    int status = wholeMappings(bitmap, width, height, ScaleMode::Nearest, &mappings);
    if (status != TK_SUCCESS) return status;
    // Indices are copied as they are and may name any entry, so the whole palette goes along, not
    // just the colours counted as used.
    status =
        allocate(out, width, height, bitmap->BitsPerPixel, bitmap->Order, bitmap->ViewPerspective,
                 memory->palette.data(), uint32_t(memory->palette.size()));
    if (status != TK_SUCCESS) return status;
    // The handle's count can differ from the palette's size, so it is carried over by itself.
    out->ColorsUsed = bitmap->ColorsUsed;
    MemoryRef outMemory = resolve(out);
    const int32_t bpp = bitmap->BitsPerPixel;
    // This is 0 at 1 and 4 bits, where pixels share bytes and the loop below moves indices
    // instead.
    const size_t pixelBytes = size_t(bpp) / 8;
    const AxisMapping &columns = mappings.columns, &rows = mappings.rows;
    // Nearest scaling blends nothing: one source position, the entry in tapStart, is read for each
    // destination row and column. destFirst shifts the loop counters to positions in the new
    // picture.
    for (int j = 0; j < rows.destCount; ++j) {
        const uint8_t *in = displayRow(bitmap, memory, rows.tapStart[size_t(j)]);
        uint8_t *row = displayRow(out, outMemory, rows.destFirst + j);
        for (int i = 0; i < columns.destCount; ++i) {
            const int32_t x = columns.destFirst + i, from = columns.tapStart[size_t(i)];
            if (bpp < 8)
                putIndex(row, x, bpp, indexAt(in, from, bpp));
            else
                std::memcpy(row + size_t(x) * pixelBytes, in + size_t(from) * pixelBytes,
                            pixelBytes);
        }
    }
    return TK_SUCCESS;
}

// Other depths are filtered as 32-bit B, G, R, A and brought back: palette
// pictures onto their own palette (error-diffused), gray ones onto their
// gray levels, the others to their layout.
int scaleThroughBgra(const struct_TK_Bitmap *bitmap, int32_t width, int32_t height, ScaleMode mode,
                     struct_TK_Bitmap *out) {
    struct_TK_Bitmap wide, scaled;
    // Both handles are released below even when the conversion failed, so they must not hold stray
    // values.
    std::memset(&wide, 0, sizeof(wide));
    std::memset(&scaled, 0, sizeof(scaled));
    int status = convertBitmap(&wide, bitmap, 32, TK_ORDER_BGR);
    if (status == TK_SUCCESS) {
        MemoryRef wideMemory = resolve(&wide);
        status = scaleStored(&wide, wideMemory, width, height, mode, &scaled);
    }
    // Released before the way back starts, so that the 32-bit copy is not held while the final
    // picture is built.
    release(&wide);
    if (status != TK_SUCCESS) return status;

    const int32_t bpp = bitmap->BitsPerPixel;
    MemoryRef scaledMemory = resolve(&scaled);
    // Gray pictures of palette depth take the other branch, where the conversion makes their gray
    // ramp itself.
    if (isPaletteDepth(bpp) && bitmap->Order != TK_ORDER_GRAY) {
        MemoryRef memory = resolve(bitmap);
        // `exact` stays false on purpose of the mapping: filtering blends neighbouring colours
        // into ones the palette lacks, and these need error diffusion.
        ChosenPalette palette;
        const uint32_t used = usedColours(bitmap, memory);
        palette.colors.assign(memory->palette.begin(), memory->palette.begin() + used);
        // mapToPalette writes to a top-down bitmap, so the source's view is not carried over here.
        status = allocate(out, width, height, bpp, bitmap->Order, TK_TOP_LEFT,
                          palette.colors.data(), used);
        MemoryRef outMemory = resolve(out);
        if (status == TK_SUCCESS) mapToPalette(&scaled, scaledMemory, palette, out, outMemory);
    } else {
        status = convertBitmap(out, &scaled, bpp, bitmap->Order);
    }
    release(&scaled);
    return status;
}

}  // namespace

// Scales a rectangle of the picture, or all of it when `source` is null, into memory the caller
// owns. Handle, target and rectangles are checked in turn before any pixel is written.
int scaleIntoRows(const struct_TK_Bitmap *bitmap, const RECT *source, const PixelRows &target,
                  const RECT &dest, ScaleMode mode) {
    MemoryRef memory;
    const int checked = requireBitmap(bitmap, &memory);
    if (checked != TK_SUCCESS) return checked;
    const size_t channels = size_t(target.bitsPerPixel) / 8;
    // The order of the tests matters: width must be known to be positive before it is cast, since
    // a negative one would become huge. At 24 bits a width of 100 needs a stride of at least 300
    // bytes.
    if (!target.rows || (target.bitsPerPixel != 24 && target.bitsPerPixel != 32) ||
        target.width <= 0 || target.height <= 0 || target.stride < size_t(target.width) * channels)
        return TK_ERR_INVALID_PARAM;
    ScaleGeometry geometry;
    int status = makeGeometry(bitmap, source, nullptr, dest, nullptr, &geometry);
    if (status != TK_SUCCESS) return status;
    Mappings mappings;
    status = buildMappings(geometry, target.width, target.height, mode, &mappings);
    if (status != TK_SUCCESS) return status;
    try {
        // The Bgr layout makes the target's rows B, G, R whatever order the picture is stored in.
        PictureRows rows(bitmap, memory, PictureRows::Layout::Bgr);
        RowsTarget out(target.rows, target.stride, int(channels));
        return raster::scaleRows(rows, mappings.columns, mappings.rows, out) ? TK_SUCCESS
                                                                             : TK_ERR_NO_MEMORY;
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
}

int scalePicture(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t width,
                 int32_t height, ScaleMode mode, struct_TK_Bitmap *out) {
    try {
        const int32_t bpp = bitmap->BitsPerPixel;
        // Tested ahead of the mode, so nearest scaling of 24 and 32-bit pictures also runs through
        // the row scaler. An 8-bit picture goes on to pixel copying for nearest and to the 32-bit
        // copy for other modes.
        if (bpp == 24 || bpp == 32) return scaleStored(bitmap, memory, width, height, mode, out);
        if (mode == ScaleMode::Nearest)
            return scaleNearestPixels(bitmap, memory, width, height, out);
        return scaleThroughBgra(bitmap, width, height, mode, out);
    } catch (const std::bad_alloc &) {
        // The exception may come after `out` was allocated, so it is released here. For this `out`
        // must be zeroed on entry, as resizeBitmap does, because the throw may also come before
        // anything was put in it.
        release(out);
        return TK_ERR_NO_MEMORY;
    }
}

}  // namespace tk
