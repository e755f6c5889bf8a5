// Display module: paint regions from masks, and pictures from device bitmaps.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/device_paint.h"
#include "display/display_operations.h"
#include "display/region_combine.h"
#include "kernel/handle_checks.h"
#include "kernel/pixel_rows.h"
#include "surface.h"

namespace tk {

namespace {

constexpr uint8_t kMaskInside = 128;

// A device bitmap's pixels, locked while they are read.
class LockedBitmap {
public:
    explicit LockedBitmap(HBITMAP bitmap) : locked_(LockBitmapPixels(bitmap, &pixels_) != FALSE) {}
    ~LockedBitmap() { UnlockSurfacePixels(&pixels_); }
    LockedBitmap(const LockedBitmap &) = delete;
    LockedBitmap &operator=(const LockedBitmap &) = delete;

    bool locked() const { return locked_; }
    const SurfacePixels &pixels() const { return pixels_; }
    const uint8_t *row(int y) const { return pixels_.pixels + size_t(y) * size_t(pixels_.stride); }

private:
    SurfacePixels pixels_;
    bool locked_;
};

RGBQUAD tableEntry(const SurfacePixels &surface, int index) {
    if (index >= surface.colorCount) return RGBQUAD{0, 0, 0, 0};
    const uint8_t *c = surface.colors + size_t(index) * 4;
    return RGBQUAD{c[0], c[1], c[2], 0};
}

// The mask's gray levels, top row first: the mask's own memory when it
// already is an 8-bit gray picture stored top down, else a converted copy.
struct MaskLevels {
    const uint8_t *levels = nullptr;
    size_t stride = 0;
    std::vector<uint8_t> converted;
};

void readMaskLevels(const struct_TK_Bitmap *mask, BitmapMemory *memory, int32_t width,
                    int32_t height, MaskLevels *out) {
    if (mask->BitsPerPixel == 8 && mask->Order == TK_ORDER_GRAY &&
        mask->ViewPerspective == TK_TOP_LEFT) {
        out->levels = memory->pixels;
        out->stride = size_t(mask->BytesPerLine);
        return;
    }
    out->converted.resize(size_t(width) * size_t(height));
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int32_t y = 0; y < height; ++y) {
        readSpanBGRA(mask, memory, displayRow(mask, memory, y), 0, width, row.data());
        uint8_t *level = out->converted.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            level[x] = luma(row[size_t(x) * 4 + 2], row[size_t(x) * 4 + 1], row[size_t(x) * 4]);
    }
    out->levels = out->converted.data();
    out->stride = size_t(width);
}

// Copies a 1-bit device bitmap into a 1-bit picture with the bitmap's two
// colours as its palette.
int convertMonochrome(struct_TK_Bitmap *bitmap, const LockedBitmap &locked) {
    const SurfacePixels &surface = locked.pixels();
    const RGBQUAD palette[2] = {tableEntry(surface, 0), tableEntry(surface, 1)};
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    const int status =
        allocate(&picture, surface.width, surface.height, 1, TK_ORDER_BGR, TK_TOP_LEFT, palette, 2);
    if (status != TK_SUCCESS) return status;
    auto memory = resolve(&picture);
    const size_t rowBytes = (size_t(surface.width) + 7) / 8;
    for (int32_t y = 0; y < surface.height; ++y)
        std::memcpy(displayRow(&picture, memory, y), locked.row(y), rowBytes);
    release(bitmap);
    *bitmap = picture;
    return TK_SUCCESS;
}

// Any other device bitmap becomes 24-bit B, G, R, top row first, its rows
// through the one row converter.
int convertColor(struct_TK_Bitmap *bitmap, const LockedBitmap &locked) {
    const SurfacePixels &surface = locked.pixels();
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    const int status = allocate(&picture, surface.width, surface.height, 24, TK_ORDER_BGR,
                                TK_TOP_LEFT, nullptr, 0);
    if (status != TK_SUCCESS) return status;
    auto memory = resolve(&picture);
    const raster::RowConverter converter(surfaceFormat(surface),
                                         raster::plainFormat(raster::Layout::Bgr24));
    for (int32_t y = 0; y < surface.height; ++y)
        converter.convert(locked.row(y), 0, displayRow(&picture, memory, y), 0, surface.width);
    release(bitmap);
    *bitmap = picture;
    return TK_SUCCESS;
}

}  // namespace

int regionFromMask(struct_TK_Bitmap *bitmap, void * /*transform*/, struct_TK_Bitmap *mask,
                   uint32_t combineMode) {
    // Regions are kept in picture coordinates, so there is no coordinate
    // transform to apply.
    MemoryRef memory, maskMemory;
    const int status = requireBitmaps(bitmap, &memory, mask, &maskMemory);
    if (status != TK_SUCCESS) return status;
    if (!isKnownCombineMode(combineMode)) return TK_ERR_INVALID_PARAM;

    // Only the part of the mask that lies over the picture counts.
    const int32_t width = std::min(bitmap->Width, mask->Width);
    const int32_t height = std::min(bitmap->Height, mask->Height);
    try {
        MaskLevels levels;
        readMaskLevels(mask, maskMemory, width, height, &levels);
        std::unique_ptr<Region> region(
            Region::fromMask(levels.levels, width, height, levels.stride, kMaskInside));
        return combineRegion(memory, std::move(region), combineMode);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
}

int freeRegion(struct_TK_Bitmap *bitmap) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    memory->region.reset();
    return TK_SUCCESS;
}

int convertDeviceBitmap(HDC /*dc*/, struct_TK_Bitmap *bitmap, uint32_t structSize,
                        HBITMAP deviceBitmap, HPALETTE /*palette*/) {
    // The device bitmap's own colours are used: on a 32-bit display neither
    // the context nor a palette has anything to add.
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    // The platform refuses handles that are not live device bitmaps.
    // The lock shares the pixels: they stay whole even if another thread
    // deletes the device bitmap while they are read.
    const LockedBitmap locked(deviceBitmap);
    if (!locked.locked()) return TK_ERR_INVALID_PARAM;
    const int limits = checkDimensions(locked.pixels().width, locked.pixels().height, 24);
    if (limits != TK_SUCCESS) return limits;
    if (locked.pixels().bitsPerPixel == 1) return convertMonochrome(bitmap, locked);
    return convertColor(bitmap, locked);
}

}  // namespace tk
