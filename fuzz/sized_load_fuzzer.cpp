// The sized load on arbitrary bytes of any format, as the sheet and the
// thumbnails take it: from a path, at a size, depth, colour order and resize
// mode taken from the input's last four bytes, through the reducing
// decoders and the resize. A picture loaded is exactly the size asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kernel/bitmap_store.h"
#include "kernel/scale.h"
#include "memory_file.h"
#include "toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    static fuzzharness::MemoryFile input;
    input.write(data, size);

    // The bytes themselves are decoded whole: readers ignore what follows
    // the end of a picture, so the seeds decode as the files they are. A
    // side of 0 follows from the other; both 0 is the picture's own size.
    const int32_t width = data[size - 4];
    const int32_t height = data[size - 3];
    const uint8_t word = data[size - 1];
    constexpr int32_t kDepths[] = {0, 1, 4, 8, 16, 24, 32, 24};
    constexpr int32_t kOrders[] = {TK_ORDER_RGB, TK_ORDER_BGR, TK_ORDER_GRAY, TK_ORDER_BGR};
    constexpr uint32_t kModes[] = {tk::TK_RESIZE_NEAREST, tk::TK_RESIZE_RESAMPLE,
                                   tk::TK_RESIZE_BICUBIC, tk::TK_RESIZE_RESAMPLE};
    const int32_t depth = kDepths[word & 0x7];
    const int32_t order = kOrders[(word >> 3) & 0x3];
    const uint32_t mode = kModes[(word >> 5) & 0x3];

    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    struct_file_information info{};
    info.uStructSize = sizeof(info);
    const int status = toolkit().loadFileSized(input.widePath(), &bitmap, sizeof(bitmap), width,
                                               height, depth, mode, order, nullptr, &info);
    if (status == TK_SUCCESS) {
        // The size asked for, a side of 0 from the proportions.
        if ((width && bitmap.Width != width) || (height && bitmap.Height != height)) std::abort();
        if (!width && !height && (bitmap.Width != info.Width || bitmap.Height != info.Height))
            std::abort();
        if (depth && bitmap.BitsPerPixel != depth) std::abort();
    }
    toolkit().freeBitmap(&bitmap);
    if (tk::liveCount() != 0) std::abort();  // every bitmap made here is freed
    return 0;
}
