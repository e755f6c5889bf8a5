#include "display/canvas_compose.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/pixel_rows.h"

namespace tk {

namespace {

size_t pixelBytes(const struct_TK_Bitmap *bitmap) { return size_t(bitmap->BitsPerPixel) / 8; }

// A mix of two 8-bit values, `alpha` of the first.
inline uint8_t mix(uint32_t over, uint32_t under, uint32_t alpha) {
    return uint8_t((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

bool isCanvasFormat(const struct_TK_Bitmap *canvas) {
    return canvas->BitsPerPixel > 8 &&
           (canvas->Order == TK_ORDER_RGB || canvas->Order == TK_ORDER_BGR);
}

RECT clipToCanvas(const struct_TK_Bitmap *canvas, int64_t left, int64_t top, int64_t width,
                  int64_t height) {
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(left + std::max<int64_t>(width, 0), canvas->Width);
    const int64_t y1 = std::min<int64_t>(top + std::max<int64_t>(height, 0), canvas->Height);
    if (x0 >= x1 || y0 >= y1) return RECT{0, 0, 0, 0};
    return RECT{LONG(x0), LONG(y0), LONG(x1), LONG(y1)};
}

void fillArea(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const RECT &area,
              COLORREF color) {
    const RECT clipped =
        clipToCanvas(canvas, area.left, area.top, area.right - area.left, area.bottom - area.top);
    if (isEmpty(clipped)) return;
    const int32_t width = clipped.right - clipped.left;
    std::vector<uint8_t> span(size_t(width) * 4);
    for (int32_t x = 0; x < width; ++x) {
        uint8_t *p = span.data() + size_t(x) * 4;
        p[0] = GetBValue(color), p[1] = GetGValue(color), p[2] = GetRValue(color), p[3] = 255;
    }
    for (int32_t y = clipped.top; y < clipped.bottom; ++y)
        writeSpanBGRA(displayRow(canvas, memory, y), canvas->BitsPerPixel, canvas->Order,
                      clipped.left, width, span.data());
}

RECT layFrame(const struct_TK_Bitmap *canvas, BitmapMemory *canvasMemory,
              const struct_TK_Bitmap *frame, BitmapMemory *frameMemory, COLORREF background) {
    const RECT area =
        clipToCanvas(canvas, frame->FrameLeft, frame->FrameTop, frame->Width, frame->Height);
    if (isEmpty(area)) return area;
    const bool transparent = (frame->FrameFlags & TK_FRAME_TRANSPARENT) != 0;
    const uint8_t backBlue = GetBValue(background), backGreen = GetGValue(background),
                  backRed = GetRValue(background);
    const int32_t width = area.right - area.left;
    std::vector<uint8_t> over(size_t(width) * 4), under(size_t(width) * 4);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Frame coordinates of the area's row.
        const int32_t frameY = y - frame->FrameTop;
        const int32_t frameX = area.left - frame->FrameLeft;
        readSpanBGRA(frame, frameMemory, displayRow(frame, frameMemory, frameY), frameX, width,
                     over.data());
        uint8_t *canvasRow = displayRow(canvas, canvasMemory, y);
        if (transparent)
            readSpanBGRA(canvas, canvasMemory, canvasRow, area.left, width, under.data());
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *o = over.data() + size_t(x) * 4;
            const uint8_t *u = under.data() + size_t(x) * 4;
            const uint32_t alpha = o[3];
            if (transparent) {
                o[0] = mix(o[0], u[0], alpha), o[1] = mix(o[1], u[1], alpha),
                o[2] = mix(o[2], u[2], alpha);
            } else {
                o[0] = mix(o[0], backBlue, alpha), o[1] = mix(o[1], backGreen, alpha),
                o[2] = mix(o[2], backRed, alpha);
            }
            o[3] = 255;
        }
        writeSpanBGRA(canvasRow, canvas->BitsPerPixel, canvas->Order, area.left, width,
                      over.data());
    }
    return area;
}

bool keepArea(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const RECT &area,
              KeptArea *kept) {
    kept->area = area;
    kept->bytes.clear();
    if (isEmpty(area)) return true;
    const size_t rowBytes = size_t(area.right - area.left) * pixelBytes(canvas);
    try {
        kept->bytes.resize(rowBytes * size_t(area.bottom - area.top));
    } catch (const std::bad_alloc &) {
        kept->area = RECT{0, 0, 0, 0};
        return false;
    }
    uint8_t *out = kept->bytes.data();
    for (int32_t y = area.top; y < area.bottom; ++y, out += rowBytes)
        std::memcpy(out, displayRow(canvas, memory, y) + size_t(area.left) * pixelBytes(canvas),
                    rowBytes);
    return true;
}

void putBack(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const KeptArea &kept) {
    if (isEmpty(kept.area)) return;
    const size_t rowBytes = size_t(kept.area.right - kept.area.left) * pixelBytes(canvas);
    const uint8_t *in = kept.bytes.data();
    for (int32_t y = kept.area.top; y < kept.area.bottom; ++y, in += rowBytes)
        std::memcpy(displayRow(canvas, memory, y) + size_t(kept.area.left) * pixelBytes(canvas), in,
                    rowBytes);
}

}  // namespace tk
