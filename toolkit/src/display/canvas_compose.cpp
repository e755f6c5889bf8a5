/*
 * Draws frames onto a canvas bitmap, and saves and restores parts of that canvas. fillArea and
 * layFrame clip what they draw through clipToCanvas, while keepArea and putBack use their
 * rectangle as given, so it must already lie inside the canvas. To undo a drawing, call keepArea
 * before it and putBack afterwards on the same canvas.
 */
#include "display/canvas_compose.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "kernel/pixel_rows.h"
#include "rect_math.h"

namespace tk {

namespace {

// Counts whole bytes, so 24 bits give 3 but depths under 8 give 0; keepArea and putBack would then
// copy nothing.
size_t pixelBytes(const struct_TK_Bitmap *bitmap) { return size_t(bitmap->BitsPerPixel) / 8; }

// A mix of two 8-bit values, `alpha` of the first.
inline uint8_t mix(uint32_t over, uint32_t under, uint32_t alpha) {
    // The two weights add up to 255, so the result fits a byte. Adding 127 rounds to the nearest
    // value: 200 over 0 at alpha 1 gives 327 / 255 = 1, where plain division would give 0.
    return uint8_t((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

// The depth test leaves out palette bitmaps, and the order test leaves out deep grayscale.
bool isCanvasFormat(const struct_TK_Bitmap *canvas) {
    return canvas->BitsPerPixel > 8 &&
           (canvas->Order == TK_ORDER_RGB || canvas->Order == TK_ORDER_BGR);
}

// Sums are taken in 64 bits so that a far position plus a large size cannot wrap. On a canvas 100
// wide, left -10 and width 30 give columns 0 to 20. A negative size counts as 0, and no overlap
// gives the all-zero rectangle.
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
        clipToCanvas(canvas, area.left, area.top, rectWidth(area), rectHeight(area));
    if (isEmpty(clipped)) return;
    const int32_t width = clampedRectWidth(clipped);
    // One row of the colour is built once and written to each row of the area.
    std::vector<uint8_t> span(size_t(width) * 4);
    for (int32_t x = 0; x < width; ++x) {
        uint8_t *p = span.data() + size_t(x) * 4;
        p[0] = GetBValue(color), p[1] = GetGValue(color), p[2] = GetRValue(color), p[3] = 255;
    }
    for (int32_t y = clipped.top; y < clipped.bottom; ++y)
        writeSpanBGRA(displayRow(canvas, memory, y), canvas->BitsPerPixel, canvas->Order,
                      clipped.left, width, span.data());
}

namespace {

// One pixel of a frame (B, G, R, A or R, G, B, A as `over` holds it) laid
// over `under` (the same order); the result is opaque. Pixels of alpha 255
// and 0, which most frames hold only, are copied.
inline void layPixel(const uint8_t *over, const uint8_t *under, uint8_t *out) {
    // layFrame passes the same pixel as `out` and as `over` or `under`, so alpha is read first and
    // each channel is read before it is overwritten.
    const uint32_t alpha = over[3];
    if (alpha == 255) {
        out[0] = over[0], out[1] = over[1], out[2] = over[2];
    } else if (alpha == 0) {
        out[0] = under[0], out[1] = under[1], out[2] = under[2];
    } else {
        out[0] = mix(over[0], under[0], alpha), out[1] = mix(over[1], under[1], alpha);
        out[2] = mix(over[2], under[2], alpha);
    }
    out[3] = 255;
}

}  // namespace

// Returns the part of the canvas that was drawn on, in canvas coordinates, or an empty rectangle
// when the frame misses the canvas.
RECT layFrame(const struct_TK_Bitmap *canvas, BitmapMemory *canvasMemory,
              const struct_TK_Bitmap *frame, BitmapMemory *frameMemory, COLORREF background) {
    const RECT area =
        clipToCanvas(canvas, frame->FrameLeft, frame->FrameTop, frame->Width, frame->Height);
    if (isEmpty(area)) return area;
    const bool transparent = (frame->FrameFlags & TK_FRAME_TRANSPARENT) != 0;
    const int32_t width = clampedRectWidth(area);
    // Skips the frame columns cut off at the left: FrameLeft -10 gives area.left 0 and frameX 10.
    const int32_t frameX = area.left - frame->FrameLeft;
    // A frame in the canvas's own layout (32 bits, the same order) is laid
    // straight into the canvas's rows; any other goes through B, G, R, A spans.
    const bool sameLayout =
        canvas->BitsPerPixel == 32 && frame->BitsPerPixel == 32 && canvas->Order == frame->Order;
    const bool rgbCanvas = sameLayout && canvas->Order == TK_ORDER_RGB;
    uint8_t back[4] = {GetBValue(background), GetGValue(background), GetRValue(background), 255};
    // Only the direct path works in the canvas's own byte order; the span path needs B, G, R, A
    // whatever the canvas holds.
    if (rgbCanvas) std::swap(back[0], back[2]);
    std::vector<uint8_t> over, under;
    if (!sameLayout) {
        over.resize(size_t(width) * 4);
        under.resize(size_t(width) * 4);
    }
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int32_t frameY = y - frame->FrameTop;
        const uint8_t *frameRow = displayRow(frame, frameMemory, frameY);
        uint8_t *canvasRow = displayRow(canvas, canvasMemory, y);
        if (sameLayout) {
            const uint8_t *in = frameRow + size_t(frameX) * 4;
            uint8_t *out = canvasRow + size_t(area.left) * 4;
            for (int32_t x = 0; x < width; ++x, in += 4, out += 4)
                layPixel(in, transparent ? out : back, out);
            continue;
        }
        readSpanBGRA(frame, frameMemory, frameRow, frameX, width, over.data());
        // The canvas is read only when it can show through; otherwise `under` stays unused and
        // `back` takes its place.
        if (transparent)
            readSpanBGRA(canvas, canvasMemory, canvasRow, area.left, width, under.data());
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *o = over.data() + size_t(x) * 4;
            layPixel(o, transparent ? under.data() + size_t(x) * 4 : back, o);
        }
        writeSpanBGRA(canvasRow, canvas->BitsPerPixel, canvas->Order, area.left, width,
                      over.data());
    }
    return area;
}

// Rows are stored without padding in the canvas's own bytes: 10 x 4 pixels at 24 bits take 30
// bytes a row, 120 in all. An empty area succeeds with nothing stored.
bool keepArea(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const RECT &area,
              KeptArea *kept) {
    kept->area = area;
    kept->bytes.clear();
    if (isEmpty(area)) return true;
    const size_t rowBytes = size_t(rectWidth(area)) * pixelBytes(canvas);
    try {
        kept->bytes.resize(rowBytes * size_t(rectHeight(area)));
    } catch (const std::bad_alloc &) {
        // With the area emptied, a later putBack does nothing instead of reading bytes that were
        // never stored.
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
    // The row size is worked out again from this canvas, so its depth must be the one keepArea
    // saw.
    const size_t rowBytes = size_t(rectWidth(kept.area)) * pixelBytes(canvas);
    const uint8_t *in = kept.bytes.data();
    for (int32_t y = kept.area.top; y < kept.area.bottom; ++y, in += rowBytes)
        std::memcpy(displayRow(canvas, memory, y) + size_t(kept.area.left) * pixelBytes(canvas), in,
                    rowBytes);
}

}  // namespace tk
