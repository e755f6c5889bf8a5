// Interim resize until the shared scaler lands: BGRA rows, box filter when
// shrinking, bilinear when growing, nearest for mode 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"

namespace tk {

// Works on plain 32-bit copies: the picture is read into src, scaled into dst, stored in a new
// picture and, if needed, converted back to the old depth and order. The caller's picture is
// replaced only by the transfer at the end, so an earlier error return leaves it as it was.
int resizeBitmap(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, uint32_t mode) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (width < 1 || height < 1) return TK_ERR_INVALID_PARAM;
    auto memory = resolve(bitmap);
    if (!memory) return TK_ERR_NO_BITMAP;
    if (int s = checkDimensions(width, height, 32); s != TK_SUCCESS) return s;
    const int32_t sw = bitmap->Width, sh = bitmap->Height;
    std::vector<uint8_t> src(size_t(sw) * sh * 4);
    for (int32_t y = 0; y < sh; ++y) readRowBGRA(bitmap, memory, y, &src[size_t(y) * sw * 4]);
    std::vector<uint8_t> dst(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *out = &dst[(size_t(y) * width + x) * 4];
            if (mode == 0) {
                // Samples at the centre of the destination pixel: from 4 columns to 2, x = 0 takes
                // column 1 and x = 1 takes column 3. The products are 64-bit so that large sizes
                // do not overflow.
                const int32_t sx = int32_t((int64_t(x) * 2 + 1) * sw / (2 * int64_t(width)));
                const int32_t sy = int32_t((int64_t(y) * 2 + 1) * sh / (2 * int64_t(height)));
                std::memcpy(out, &src[(size_t(sy) * sw + sx) * 4], 4);
                continue;
            }
            const int32_t x0 = int32_t(int64_t(x) * sw / width);
            // The max keeps at least one source column when growing: from 2 columns to 4, x = 0
            // would otherwise cover [0, 0) and leave n at zero for the division.
            const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * sw / width));
            const int32_t y0 = int32_t(int64_t(y) * sh / height);
            const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * sh / height));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int32_t yy = y0; yy < y1; ++yy)
                for (int32_t xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < 4; ++c) sum[c] += src[(size_t(yy) * sw + xx) * 4 + c];
            const uint32_t n = uint32_t(x1 - x0) * uint32_t(y1 - y0);
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3.
            for (int c = 0; c < 4; ++c) out[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    struct_TK_Bitmap scaled;
    std::memset(&scaled, 0, sizeof(scaled));
    if (int s = allocate(&scaled, width, height, 32, TK_ORDER_BGR, TK_TOP_LEFT, nullptr, 0);
        s != TK_SUCCESS)
        return s;
    auto scaledMemory = resolve(&scaled);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(displayRow(&scaled, scaledMemory, y), &dst[size_t(y) * width * 4],
                    size_t(width) * 4);
    const int32_t depth = bitmap->BitsPerPixel, order = bitmap->Order;
    // The scaled picture is both source and destination of the conversion. If that fails, it is
    // released here because nobody else holds it.
    if (depth != 32 || order != TK_ORDER_BGR) {
        if (int s = convertBitmap(&scaled, &scaled, depth, order); s != TK_SUCCESS) {
            release(&scaled);
            return s;
        }
    }
    transfer(bitmap, &scaled);
    return TK_SUCCESS;
}

}  // namespace tk
