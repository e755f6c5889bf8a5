// StretchDIBits: checks the call, works out both axes and paints through
// the scaler.
#include <algorithm>

#include "gdi/dib_header.h"
#include "gdi/gdi_objects.h"
#include "raster/scaled_paint.h"
#include "win_gdi.h"

using namespace platform_internal;

namespace {

// The caller's DIB rows for the scaler: 24-bit and plain 32-bit rows as they
// stand, other layouts decoded to the working form.
class DibRows : public raster::ScaleSource {
public:
    DibRows(const uint8_t *bits, const DibLayout &layout)
        : bits_(bits),
          layout_(layout),
          toWorkingForm_(rasterFormat(layout.format), raster::plainFormat(raster::Layout::Bgrx32)) {
    }

    int channels() const override { return layout_.format.bitsPerPixel == 24 ? 3 : 4; }

    const uint8_t *row(int row, int first, int count) override {
        const uint8_t *stored = bits_ + layout_.rowOffset(row);
        const int bpp = layout_.format.bitsPerPixel;
        if (bpp == 24) return stored + size_t(first) * 3;
        if (bpp == 32 && layout_.format.standard32) return stored + size_t(first) * 4;
        uint8_t *decoded = decoded_.next(size_t(count) * sizeof(Xrgb));
        if (!decoded) return nullptr;
        toWorkingForm_.convert(stored, first, decoded, 0, count);
        return decoded;
    }

private:
    const uint8_t *bits_;
    const DibLayout &layout_;
    const raster::RowConverter toWorkingForm_;
    raster::DecodedRows decoded_;
};

}  // namespace

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop) {
    raster::RasterOp op;
    if (!bits || !info || !raster::rasterOpFromCode(rop, &op)) return GDI_ERROR;

    std::shared_ptr<Surface> target;
    int stretchMode;
    std::vector<PALETTEENTRY> palette;
    {
        std::lock_guard lock(platformMutex());
        auto context = findDc(dc);
        if (!context) return GDI_ERROR;
        target = dcSurface(*context);
        if (!target) return GDI_ERROR;
        stretchMode = context->stretchMode;
        if (usage == DIB_PAL_COLORS && context->palette) {
            try {
                palette = context->palette->entries;
            } catch (const std::bad_alloc &) {
                return GDI_ERROR;
            }
        }
    }

    DibLayout layout;
    if (!readDibLayout(info, usage, &palette, DibTable::Read, layout)) return GDI_ERROR;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;

    // Source positions count from the DIB's first row in memory: from the
    // bottom of a bottom-up DIB. In view coordinates (0 at the top) the edge
    // shown at yDest is then the far end of the source rows.
    raster::ScaledPaint paint;
    paint.op = op;
    raster::AxisRequest &horizontal = paint.horizontal;
    horizontal.destStart = xDest;
    horizontal.destExtent = destWidth;
    horizontal.sourceStart = xSrc;
    horizontal.sourceExtent = srcWidth;
    horizontal.sourceLength = layout.width;

    raster::AxisRequest &vertical = paint.vertical;
    vertical.destStart = yDest;
    vertical.destExtent = destHeight;
    if (layout.topDown) {
        vertical.sourceStart = ySrc;
        vertical.sourceExtent = srcHeight;
    } else {
        vertical.sourceStart = int64_t(layout.height) - ySrc - srcHeight;
        vertical.sourceExtent = srcHeight;
    }
    vertical.sourceLength = layout.height;

    if (stretchMode == HALFTONE) {
        paint.columnFilter = raster::resampleFilter(srcWidth, destWidth);
        paint.rowFilter = raster::resampleFilter(srcHeight, destHeight);
    }
    DibRows source(static_cast<const uint8_t *>(bits), layout);
    if (!raster::paintScaled(target->view(), source, paint)) return GDI_ERROR;

    // The number of source rows inside the DIB.
    const int64_t lo = std::max<int64_t>(0, std::min<int64_t>(ySrc, int64_t(ySrc) + srcHeight));
    const int64_t hi =
        std::min<int64_t>(layout.height, std::max<int64_t>(ySrc, int64_t(ySrc) + srcHeight));
    return hi > lo ? int(hi - lo) : 0;
}
