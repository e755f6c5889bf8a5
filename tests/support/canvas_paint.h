// A plain paint for tests and benchmarks that play into windows: the
// bitmap's rows go to the device context through the platform's
// StretchDIBits, the source clip as the part of the source painted (nearest
// pixels, the whole source mapped onto the destination). It stands in the
// binding for the toolkit's plain paint and paints for real, for 24 and
// 32-bit bitmaps in either colour order. Include it only where the
// toolkit's internal headers are reachable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/bitmap_store.h"
#include "toolkit.h"
#include "win_gdi.h"

namespace testsupport {

inline int paintThroughDibs(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source,
                            const RECT *sourceClip, const RECT *destination,
                            const RECT * /*destinationClip*/, DWORD rop) {
    auto memory = tk::resolve(bitmap);
    if (!memory || !destination) return TK_ERR_NO_BITMAP;
    if (bitmap->BitsPerPixel != 24 && bitmap->BitsPerPixel != 32) return TK_ERR_INVALID_PARAM;
    const RECT whole{0, 0, bitmap->Width, bitmap->Height};
    const RECT from = source ? *source : whole;
    RECT part = from;
    if (sourceClip) {
        part.left = std::max(part.left, sourceClip->left);
        part.top = std::max(part.top, sourceClip->top);
        part.right = std::min(part.right, sourceClip->right);
        part.bottom = std::min(part.bottom, sourceClip->bottom);
    }
    if (part.right <= part.left || part.bottom <= part.top) return TK_SUCCESS;

    // The picture as a top-down 32-bit DIB in blue, green, red order.
    const int32_t width = bitmap->Width, height = bitmap->Height;
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    const size_t step = size_t(bitmap->BitsPerPixel / 8);
    const bool rgb = bitmap->Order == TK_ORDER_RGB;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *in = tk::displayRow(bitmap, memory, y);
        uint8_t *out = rows.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, in += step, out += 4) {
            out[0] = rgb ? in[2] : in[0];
            out[1] = in[1];
            out[2] = rgb ? in[0] : in[2];
            out[3] = 0;
        }
    }
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    // Where the part lands when the whole source fills the destination.
    const int64_t sourceWidth = from.right - from.left, sourceHeight = from.bottom - from.top;
    const int64_t destWidth = destination->right - destination->left;
    const int64_t destHeight = destination->bottom - destination->top;
    const auto mapX = [&](int64_t x) {
        return destination->left + (x - from.left) * destWidth / sourceWidth;
    };
    const auto mapY = [&](int64_t y) {
        return destination->top + (y - from.top) * destHeight / sourceHeight;
    };
    const int64_t x0 = mapX(part.left), x1 = mapX(part.right);
    const int64_t y0 = mapY(part.top), y1 = mapY(part.bottom);
    const int painted = StretchDIBits(dc, int(x0), int(y0), int(x1 - x0), int(y1 - y0), part.left,
                                      part.top, part.right - part.left, part.bottom - part.top,
                                      rows.data(), &info, DIB_RGB_COLORS, rop);
    return painted == GDI_ERROR ? TK_FAILURE : TK_SUCCESS;
}

}  // namespace testsupport
