/*
 * Turns a caller's bitmap header into a checked DibLayout: size, row order, stride, pixel format,
 * and where the masks and colour table lie. The header is validated first, then the pixel size,
 * and only then are offsets worked out and masks or table entries read. With DibTable::Ignore
 * those are located but not read, because GetDIBits fills them in afterwards. The record's length
 * is not passed in, so the caller must supply one that reaches to the end of its masks and table.
 */
#include "gdi/dib_header.h"

#include <climits>
#include <cstring>

#include "picture_depths.h"
#include "picture_limits.h"

namespace platform_internal {
namespace {

bool knownHeaderSize(DWORD size) {
    // The plain header and its later versions, which only add fields after it.
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

uint32_t readDword(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool readDibLayout(const BITMAPINFO *info, UINT usage, const std::vector<PALETTEENTRY> *palette,
                   DibTable table, DibLayout &layout) {
    if (!info) return false;
    const BITMAPINFOHEADER &header = info->bmiHeader;
    if (!knownHeaderSize(header.biSize)) return false;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
    // A negative height means top-down rows and is negated below; INT32_MIN is refused because it
    // has no positive counterpart.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return false;
    if (header.biPlanes != 1) return false;

    const int bits = header.biBitCount;
    if (!PictureDepths::isDevice(bits)) return false;
    if (header.biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32) return false;
    } else if (header.biCompression != BI_RGB) {
        return false;  // run-length, JPEG and PNG data are not drawn
    }

    DibLayout result;
    result.width = header.biWidth;
    result.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    result.topDown = header.biHeight < 0;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes, so the stride is 12. The total
    // is worked out in 64 bits before it is compared with the limit.
    const uint64_t stride = rowBytes(result.width, bits, 4);
    if (stride == 0 || stride * uint64_t(result.height) > PictureLimits::maxDibBytes) return false;
    result.stride = size_t(stride);

    PixelFormat &format = result.format;
    makeDeviceFormat(bits, format);
    const uint8_t *base = reinterpret_cast<const uint8_t *>(info);
    result.bitfields = header.biCompression == BI_BITFIELDS;
    result.tableOffset = header.biSize;
    if (result.bitfields) {
        // The masks follow a plain header; later headers hold them inside.
        result.masksOffset = 40;
        // After a plain header the three 4-byte masks push the table from 40 to 52. A later
        // header, such as one of 108 bytes, already contains them, so its table starts right at
        // its end.
        if (header.biSize == 40) result.tableOffset += 12;
        if (table == DibTable::Read) {
            const uint8_t *masks = base + result.masksOffset;
            setChannelMasks(format, readDword(masks), readDword(masks + 4), readDword(masks + 8));
        }
    }

    if (bits <= 8) {
        const int maxEntries = 1 << bits;
        const DWORD used = header.biClrUsed;
        // Zero or too large a count means a full table: at 4 bits, 0 and 300 both give 16 entries,
        // while 10 gives 10.
        result.tableEntries = used == 0 || used > DWORD(maxEntries) ? maxEntries : int(used);
        format.colorCount = result.tableEntries;
        format.tableKind = ColorTableKind::Arbitrary;
        // Whatever is not filled in below stays black.
        format.colors.fill(0);
        if (table == DibTable::Read) {
            const uint8_t *entries = base + result.tableOffset;
            for (int i = 0; i < result.tableEntries; ++i) {
                if (usage == DIB_RGB_COLORS) {
                    const uint8_t *quad = entries + 4 * i;
                    // Table entries are stored as blue, green, red and an unused byte.
                    format.colors[i] = makeXrgb(quad[2], quad[1], quad[0]);
                } else {
                    // Indexes into the DC's palette; one past it reads as black.
                    uint16_t index;
                    // Palette indexes take 2 bytes each, not 4, and are copied out because they
                    // may be unaligned.
                    std::memcpy(&index, entries + 2 * i, 2);
                    if (palette && index < palette->size()) {
                        const PALETTEENTRY &e = (*palette)[index];
                        format.colors[i] = makeXrgb(e.peRed, e.peGreen, e.peBlue);
                    }
                }
            }
        }
    }
    // Written only on success, so a refused header leaves the caller's layout as it was.
    layout = result;
    return true;
}

}  // namespace platform_internal
