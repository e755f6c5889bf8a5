// Processing module: the smoothing filter, a box average.
#include <algorithm>
#include <vector>

#include "kernel/handle_checks.h"
#include "processing/picture_passes.h"
#include "processing/processing_operations.h"

namespace tk {

namespace {

// Running sums: down the picture, each column's sum over the rows of the
// window (a row is added as the window reaches it and taken away as it
// leaves); along each row, the sum of those column sums over the window's
// columns. Each pixel costs the same whatever the window's size.
void boxAverage(const struct_TK_Bitmap *src, BitmapMemory *srcMemory, const struct_TK_Bitmap *out,
                BitmapMemory *outMemory, int32_t radius) {
    const int32_t width = src->Width, height = src->Height;
    std::vector<uint64_t> columns(size_t(width) * 3, 0);
    std::vector<uint16_t> row(size_t(width) * 4), result(size_t(width) * 4);
    const auto addRow = [&](int32_t y, bool add) {
        readRow16(src, srcMemory, y, row.data());
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint64_t &sum = columns[size_t(x) * 3 + size_t(c)];
                const uint64_t value = row[size_t(x) * 4 + size_t(c)];
                sum = add ? sum + value : sum - value;
            }
    };
    for (int32_t y = 0; y <= std::min(radius, height - 1); ++y) addRow(y, true);

    for (int32_t y = 0; y < height; ++y) {
        const uint64_t rowsIn =
            uint64_t(std::min(y + radius, height - 1) - std::max(y - radius, 0) + 1);
        uint64_t sums[3] = {0, 0, 0};
        for (int32_t x = 0; x <= std::min(radius, width - 1); ++x)
            for (int c = 0; c < 3; ++c) sums[c] += columns[size_t(x) * 3 + size_t(c)];
        readRow16(src, srcMemory, y, result.data());  // alpha stays as it is
        for (int32_t x = 0; x < width; ++x) {
            const uint64_t count =
                rowsIn * uint64_t(std::min(x + radius, width - 1) - std::max(x - radius, 0) + 1);
            for (int c = 0; c < 3; ++c)
                result[size_t(x) * 4 + size_t(c)] = uint16_t((sums[c] + count / 2) / count);
            const int32_t entering = x + radius + 1, leaving = x - radius;
            for (int c = 0; c < 3; ++c) {
                if (entering < width) sums[c] += columns[size_t(entering) * 3 + size_t(c)];
                if (leaving >= 0) sums[c] -= columns[size_t(leaving) * 3 + size_t(c)];
            }
        }
        writeRow16(out, outMemory, y, result.data());
        if (y + radius + 1 < height) addRow(y + radius + 1, true);
        if (y - radius >= 0) addRow(y - radius, false);
    }
}

}  // namespace

int smoothing(struct_TK_Bitmap *bitmap, int32_t value) {
    if (value < 1) return TK_ERR_INVALID_PARAM;
    // A window wider than the picture averages the whole picture, as the
    // widest window that fits does.
    const int32_t radius = std::min<int32_t>(value - 1, 65535);
    if (radius == 0) {
        // A 1 x 1 window changes nothing; the handle is still checked.
        MemoryRef memory;
        return requireBitmap(bitmap, &memory);
    }
    return filterPicture(bitmap, [radius](const struct_TK_Bitmap *src, BitmapMemory *srcMemory,
                                          const struct_TK_Bitmap *out, BitmapMemory *outMemory) {
        boxAverage(src, srcMemory, out, outMemory, radius);
    });
}

}  // namespace tk
