// Kernel module: resizing a picture in place.
#include <cstring>

#include "kernel/handle_checks.h"
#include "kernel/kernel_operations.h"
#include "kernel/scale.h"

namespace tk {

int resizeBitmap(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, uint32_t mode) {
    MemoryRef memory;
    const int checked = requireBitmap(bitmap, &memory);
    if (checked != TK_SUCCESS) return checked;
    ScaleMode scaleMode;
    if (!scaleModeFromResizeMode(mode, &scaleMode) || width < 1 || height < 1)
        return TK_ERR_INVALID_PARAM;
    const int limits = checkDimensions(width, height, bitmap->BitsPerPixel);
    if (limits != TK_SUCCESS) return limits;

    struct_TK_Bitmap resized;
    std::memset(&resized, 0, sizeof(resized));
    const int status = scalePicture(bitmap, memory, width, height, scaleMode, &resized);
    if (status != TK_SUCCESS) return status;
    resized.XResolution = bitmap->XResolution;
    resized.YResolution = bitmap->YResolution;
    // The paint region described the old geometry and goes with the old
    // memory; flags, transparent and background colours stay.
    transfer(bitmap, &resized);
    return TK_SUCCESS;
}

}  // namespace tk
