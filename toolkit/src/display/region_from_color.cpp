// Display module: a paint region made of the pixels of one colour.
#include <memory>
#include <new>
#include <vector>

#include "display/display_operations.h"
#include "display/region_combine.h"
#include "kernel/handle_checks.h"
#include "kernel/pixel_rows.h"

namespace tk {

namespace {

// markRow writes this value for a match and regionFromColor hands the same one to
// Region::fromMask, so the two have to stay in step.
constexpr uint8_t kInside = 255;

// Marks the pixels of one row whose colour, at 8 bits per channel, is the
// colour asked for; alpha plays no part.
void markRow(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
             uint8_t red, uint8_t green, uint8_t blue, uint8_t *colors, uint8_t *mask) {
    const int32_t width = bitmap->Width;
    // At 32 bits the step is 4 but three bytes are compared, so the fourth never decides a match.
    if (bitmap->BitsPerPixel == 24 || bitmap->BitsPerPixel == 32) {
        // The common depths are read in place.
        const size_t step = size_t(bitmap->BitsPerPixel) / 8;
        const bool rgb = bitmap->Order == TK_ORDER_RGB;
        const uint8_t first = rgb ? red : blue, third = rgb ? blue : red;
        for (int32_t x = 0; x < width; ++x, row += step)
            mask[x] = row[0] == first && row[1] == green && row[2] == third ? kInside : 0;
        return;
    }
    // Other depths are first converted to four bytes a pixel, blue first, so `colors` must hold
    // width * 4 bytes.
    readSpanBGRA(bitmap, memory, row, 0, width, colors);
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = colors + size_t(x) * 4;
        mask[x] = p[0] == blue && p[1] == green && p[2] == red ? kInside : 0;
    }
}

}  // namespace

int regionFromColor(struct_TK_Bitmap *bitmap, COLORREF color, uint32_t combineMode) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    // Checked before the scan, so an unknown code costs no mask; combineRegion tests it again.
    if (!isKnownCombineMode(combineMode)) return TK_ERR_INVALID_PARAM;

    const int32_t width = bitmap->Width, height = bitmap->Height;
    std::vector<uint8_t> mask, colors;
    try {
        // One byte a pixel with no padding between rows: in a picture 100 wide, row 3 starts at
        // byte 300. The casts keep the product out of 32-bit arithmetic.
        mask.resize(size_t(width) * size_t(height));
        // Scratch space for a single row, overwritten by each markRow call that has to convert.
        colors.resize(size_t(width) * 4);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    const uint8_t red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    for (int32_t y = 0; y < height; ++y)
        markRow(bitmap, memory, displayRow(bitmap, memory, y), red, green, blue, colors.data(),
                mask.data() + size_t(y) * size_t(width));
    std::unique_ptr<Region> region(
        Region::fromMask(mask.data(), width, height, size_t(width), kInside));
    return combineRegion(memory, std::move(region), combineMode);
}

}  // namespace tk
