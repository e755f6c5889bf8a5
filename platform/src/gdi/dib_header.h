// Reading the header of a device-independent bitmap handed in by a caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/pixel_format.h"
#include "win_types.h"

namespace platform_internal {

struct DibLayout {
    int width = 0;
    int height = 0;        // number of rows, positive whatever the row order
    bool topDown = false;  // negative biHeight: the first row in memory is the top row
    size_t stride = 0;     // bytes per row, padded to 4 bytes
    PixelFormat format;
    int tableEntries = 0;    // colour-table entries after the header (1, 4 and 8 bit)
    size_t tableOffset = 0;  // bytes from the start of the info record to the table
    size_t masksOffset = 0;  // bytes to the three channel masks (BI_BITFIELDS)
    bool bitfields = false;

    // The row shown at `visualRow` (0 at the top).
    size_t rowOffset(int visualRow) const {
        return size_t(topDown ? visualRow : height - 1 - visualRow) * stride;
    }
};

enum class DibTable {
    Read,    // take the colour table from the caller (StretchDIBits, SetDIBits)
    Ignore,  // the table is written, not read (GetDIBits)
};

// Checks the header (size, width, height, planes, depth, compression and
// the size of the pixel memory, at most PictureLimits::maxDibBytes) and reads
// the layout. With DIB_PAL_COLORS
// the table holds indexes into `palette`. False for anything not drawable:
// an unknown header size, a zero or overflowing size, RLE or JPEG/PNG data.
bool readDibLayout(const BITMAPINFO *info, UINT usage, const std::vector<PALETTEENTRY> *palette,
                   DibTable table, DibLayout &layout);

}  // namespace platform_internal
