// Display module: the plain paint, nearest pixels. The source rectangle of
// the bitmap is mapped onto the destination rectangle of the device
// context; the pixels painted are those of the destination that lie inside
// the destination clip and whose source pixels lie inside the source clip
// and the bitmap. They are gathered into one 32-bit DIB row by row and
// handed to the platform's StretchDIBits at 1:1, which writes any kind of
// device surface and clips to it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "display/display_operations.h"
#include "gdi/surface_access.h"
#include "kernel/handle_checks.h"
#include "kernel/pixel_convert.h"
#include "win_gdi.h"

namespace tk {

namespace {

struct Span {
    int64_t start = 0, end = 0;  // [start, end)
    bool empty() const { return end <= start; }
};

Span intersect(Span a, Span b) { return Span{std::max(a.start, b.start), std::min(a.end, b.end)}; }

// Rectangle sides are 32-bit, so their products take up to 66 bits.
using Wide = __int128;

// The destination coordinates whose nearest source pixel (the centre of the
// destination pixel mapped back) falls inside `wanted`, for a source
// [sourceStart, sourceStart + sourceLength) stretched over a destination
// [destStart, destStart + destLength). Destination pixel destStart + r shows
// source sourceStart + floor((2r + 1) * sourceLength / (2 * destLength)).
Span destinationOf(Span wanted, int64_t sourceStart, int64_t sourceLength, int64_t destStart,
                   int64_t destLength) {
    const auto firstShowing = [&](int64_t s) {
        const Wide numerator = Wide(s - sourceStart) * 2 * destLength - sourceLength;
        const Wide denominator = Wide(2) * sourceLength;
        const Wide r = numerator >= 0 ? (numerator + denominator - 1) / denominator
                                      : -((-numerator) / denominator);
        return destStart + int64_t(std::clamp<Wide>(r, 0, destLength));
    };
    return Span{firstShowing(wanted.start), firstShowing(wanted.end)};
}

int64_t sourceOf(int64_t d, int64_t sourceStart, int64_t sourceLength, int64_t destStart,
                 int64_t destLength) {
    return sourceStart +
           int64_t((Wide(d - destStart) * 2 + 1) * sourceLength / (Wide(2) * destLength));
}

}  // namespace

int plainPaint(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
               const RECT *destination, const RECT *destinationClip, DWORD rop) {
    MemoryRef memory;
    if (int status = requireBitmap(bitmap, &memory); status != TK_SUCCESS) return status;
    if (!destination) return TK_ERR_INVALID_PARAM;
    const RECT from = source ? *source : RECT{0, 0, bitmap->Width, bitmap->Height};
    const int64_t sourceWidth = int64_t(from.right) - from.left;
    const int64_t sourceHeight = int64_t(from.bottom) - from.top;
    const int64_t destWidth = int64_t(destination->right) - destination->left;
    const int64_t destHeight = int64_t(destination->bottom) - destination->top;
    if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0)
        return TK_SUCCESS;  // nothing to paint

    // The source pixels that may be painted, and the destination they cover.
    Span columns = intersect(Span{from.left, from.right}, Span{0, bitmap->Width});
    Span rows = intersect(Span{from.top, from.bottom}, Span{0, bitmap->Height});
    if (sourceClip) {
        columns = intersect(columns, Span{sourceClip->left, sourceClip->right});
        rows = intersect(rows, Span{sourceClip->top, sourceClip->bottom});
    }
    Span across = destinationOf(columns, from.left, sourceWidth, destination->left, destWidth);
    Span down = destinationOf(rows, from.top, sourceHeight, destination->top, destHeight);
    if (destinationClip) {
        across = intersect(across, Span{destinationClip->left, destinationClip->right});
        down = intersect(down, Span{destinationClip->top, destinationClip->bottom});
    }
    if (columns.empty() || rows.empty() || across.empty() || down.empty()) return TK_SUCCESS;
    // Only what lands on the context's surface is gathered.
    const std::shared_ptr<platform_internal::Surface> surface = platform_internal::surfaceOfDc(dc);
    if (!surface) return TK_ERR_INVALID_PARAM;
    across = intersect(across, Span{0, surface->width});
    down = intersect(down, Span{0, surface->height});
    if (across.empty() || down.empty()) return TK_SUCCESS;

    const int64_t width = across.end - across.start, height = down.end - down.start;
    if (uint64_t(width) * uint64_t(height) > PictureLimits::maxPixels) return TK_ERR_NO_MEMORY;
    std::vector<uint8_t> pixels, sourceRow;
    std::vector<int32_t> columnOf;
    try {
        pixels.resize(size_t(width) * size_t(height) * 4);
        sourceRow.resize(size_t(bitmap->Width) * 4);
        columnOf.resize(size_t(width));
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (int64_t x = 0; x < width; ++x)
        columnOf[size_t(x)] = int32_t(std::clamp<int64_t>(
            sourceOf(across.start + x, from.left, sourceWidth, destination->left, destWidth),
            columns.start, columns.end - 1));
    int64_t rowRead = -1;
    for (int64_t y = 0; y < height; ++y) {
        const int64_t sourceY = std::clamp<int64_t>(
            sourceOf(down.start + y, from.top, sourceHeight, destination->top, destHeight),
            rows.start, rows.end - 1);
        if (sourceY != rowRead) {
            readRowBGRA(bitmap, memory, int32_t(sourceY), sourceRow.data());
            rowRead = sourceY;
        }
        uint8_t *out = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int64_t x = 0; x < width; ++x, out += 4) {
            std::memcpy(out, sourceRow.data() + size_t(columnOf[size_t(x)]) * 4, 4);
            out[3] = 0;
        }
    }

    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    info.bmiHeader.biHeight = -LONG(height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int painted =
        StretchDIBits(dc, int(across.start), int(down.start), int(width), int(height), 0, 0,
                      int(width), int(height), pixels.data(), &info, DIB_RGB_COLORS, rop);
    return painted == GDI_ERROR ? TK_ERR_INVALID_PARAM : TK_SUCCESS;
}

}  // namespace tk
