// Helpers for the toolkit's own tests: bitmaps that free themselves, and
// pictures with known pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "toolkit.h"

namespace tktest {

// A bitmap handle freed when it goes out of scope.
struct Bitmap {
    Bitmap() {
        std::memset(&handle, 0, sizeof(handle));
        tk::initBitmapHandle(&handle, sizeof(handle), 1, 1, 1);
    }
    ~Bitmap() { tk::freeBitmap(&handle); }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    struct_TK_Bitmap *get() { return &handle; }
    struct_TK_Bitmap *operator->() { return &handle; }
    tk::MemoryRef memory() const { return tk::resolve(&handle); }
    // The memory stays while this object holds the handle.
    uint8_t *row(int32_t y) const {
        const tk::MemoryRef held = memory();
        return tk::displayRow(&handle, held, y);
    }
    struct_TK_Bitmap handle;
};

// The colour of a pixel as 0x00RRGGBB (alpha dropped), or 0xFFFFFFFF when
// it cannot be read.
inline uint32_t rgbAt(const struct_TK_Bitmap &bitmap, int32_t x, int32_t y) {
    uint32_t argb = 0;
    if (!tk_get_pixel(&bitmap, x, y, &argb)) return 0xFFFFFFFFu;
    return argb & 0xFFFFFFu;
}

inline uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return (red << 16) | (green << 8) | blue;
}

// A colour that varies over the picture, distinct for small pictures.
inline uint32_t patternRgb(int32_t x, int32_t y) {
    return rgb(uint32_t(x * 37 + y * 11) & 0xFF, uint32_t(y * 53 + 7) & 0xFF,
               uint32_t(x * 5 + y * 29 + 100) & 0xFF);
}

// A blank picture in conventional memory; a fatal failure when it cannot be
// made, so call it inside ASSERT_NO_FATAL_FAILURE.
inline void makeBitmap(struct_TK_Bitmap *bitmap, int32_t width, int32_t height,
                       int32_t bitsPerPixel, int32_t order, int32_t view,
                       const RGBQUAD *palette = nullptr) {
    ASSERT_EQ(tk::createBitmap(bitmap, sizeof(*bitmap), 1, width, height, bitsPerPixel, order,
                               palette, view, nullptr, 0),
              TK_SUCCESS);
}

// A top-down 24-bit B, G, R picture of patternRgb.
inline void makePattern24(struct_TK_Bitmap *bitmap, int32_t width, int32_t height,
                          int32_t order = TK_ORDER_BGR) {
    ASSERT_NO_FATAL_FAILURE(makeBitmap(bitmap, width, height, 24, order, TK_TOP_LEFT));
    auto memory = tk::resolve(bitmap);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = tk::displayRow(bitmap, memory, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = patternRgb(x, y);
            const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
            row[x * 3 + 0] = order == TK_ORDER_RGB ? r : b;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = order == TK_ORDER_RGB ? b : r;
        }
    }
}

}  // namespace tktest
