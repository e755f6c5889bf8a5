// The HEIF reader's sized road on arbitrary bytes: a load at a size taken
// from the input's last two bytes, which a file with a stored thumbnail of
// at least that size answers from the thumbnail. The picture delivered
// covers the size asked for, unless the file's own picture is smaller, and
// is never larger than the file's picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "file/codecs/codec.h"
#include "file/load_pipeline.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const tk::ByteSpan bytes{data, size};
    if (tk::formatOfBytes(bytes) != TK_FMT_HEIF) return 0;

    tk::MemorySource source(bytes);
    tk::SizeWanted wanted{data[size - 2], data[size - 1]};
    if (!wanted.width && !wanted.height) wanted.width = 1;  // always a sized load
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    struct_file_information info{};
    info.uStructSize = sizeof(info);
    const int status = tk::loadFromSource(source, &bitmap, 0, TK_ORDER_BGR,
                                          tk::requestFrom(nullptr, TK_ORDER_BGR), &info, &wanted);
    if (status == TK_SUCCESS) {
        if (bitmap.Width > info.Width || bitmap.Height > info.Height) std::abort();
        if (bitmap.Width < std::min(wanted.width, info.Width) ||
            bitmap.Height < std::min(wanted.height, info.Height))
            std::abort();
    }
    toolkit().freeBitmap(&bitmap);
    if (tk::liveCount() != 0) std::abort();  // every bitmap made here is freed
    return 0;
}
