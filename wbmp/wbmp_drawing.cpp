// Drawing pictures into device bitmaps: DIBs into conversionBitmap (a
// monochrome bitmap for one-bit DIBs, else one in the screen's format), the
// decoded rows into the decoder's drawing, the monochrome bitmap handed to
// callers, and duplicates for copies of the codec object.
#include "internal/wbmp_drawing.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "CExtWbmp.h"
#include "internal/wbmp_format.h"
#include "picture_limits.h"

namespace {

// The depths a DIB is drawn at, and the compressions each may carry. Checked
// before anything else, since the depth says which colour entries follow
// the header.
bool drawableDepth(const tagBITMAPINFOHEADER &header) {
    switch (header.biBitCount) {
        case 1:
        case 24:
            return header.biCompression == BI_RGB;
        case 4:
            return header.biCompression == BI_RGB || header.biCompression == BI_RLE4;
        case 8:
            return header.biCompression == BI_RGB || header.biCompression == BI_RLE8;
        case 16:
        case 32:
            return header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS;
        default:
            return false;
    }
}

// A DIB header of 40 bytes with room for the largest colour table.
struct DrawingInfo {
    tagBITMAPINFOHEADER header;
    tagRGBQUAD colors[256];
};
static_assert(sizeof(DrawingInfo) == sizeof(tagBITMAPINFOHEADER) + 256 * sizeof(tagRGBQUAD));

const tagRGBQUAD kBlackWhite[wbmpformat::kColorCount] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// The header and the colour entries to draw with (see SaveImage in
// CExtWbmp.h): black and white for one bit; for four and eight bits the
// biClrUsed entries after the caller's header, or an even gray ramp when
// biClrUsed is 0; the three masks after it for BI_BITFIELDS.
void fillDrawingInfo(const tagBITMAPINFOHEADER &header, DrawingInfo *info) {
    info->header = header;
    info->header.biSize = sizeof(tagBITMAPINFOHEADER);  // the entries follow at once
    const auto *following = reinterpret_cast<const tagRGBQUAD *>(&header + 1);
    if (header.biBitCount == 1) {
        std::memcpy(info->colors, kBlackWhite, sizeof(kBlackWhite));
        info->header.biClrUsed = wbmpformat::kColorCount;
    } else if (header.biBitCount <= 8) {
        const DWORD capacity = DWORD(1) << header.biBitCount;
        const DWORD used = header.biClrUsed < capacity ? header.biClrUsed : capacity;
        if (used) {
            std::memcpy(info->colors, following, used * sizeof(tagRGBQUAD));
        } else {
            for (DWORD i = 0; i < capacity; ++i) {
                const BYTE level = BYTE(i * 255 / (capacity - 1));
                info->colors[i] = {level, level, level, 0};
            }
        }
        info->header.biClrUsed = used;
    } else if (header.biCompression == BI_BITFIELDS) {
        std::memcpy(info->colors, following, 3 * sizeof(tagRGBQUAD));
    }
}

// Rows of a band of the picture drawn at once: the band buffer stays small
// whatever the picture's size.
constexpr uint64_t kBandBytes = 64 * 1024;

}  // namespace

int CExtWbmp::SaveImage(tagBITMAPINFOHEADER &header, unsigned char *bits) {
    // A bitmap drawn earlier is this object's: give it up before drawing anew.
    if (conversionBitmap) DeleteObject(conversionBitmap);
    conversionBitmap = nullptr;
    if (header.biCompression > BI_BITFIELDS) return 0;
    // The rows are always taken top row first; the caller's header goes
    // back with a positive height whatever happens from here on.
    if (header.biHeight > 0) header.biHeight = -header.biHeight;
    struct HeightRestorer {
        tagBITMAPINFOHEADER &header;
        ~HeightRestorer() {
            // The lowest 32-bit value has no positive counterpart.
            if (header.biHeight < 0 && header.biHeight != INT32_MIN)
                header.biHeight = -header.biHeight;
        }
    } restorer{header};

    if (!drawableDepth(header)) return 0;
    const int64_t width = header.biWidth;
    const int64_t height = -int64_t(header.biHeight);
    if (!bits || !PictureLimits::fits(width, height)) return 0;

    DrawingInfo info;
    fillDrawingInfo(header, &info);
    wbmpdrawing::Canvas canvas(int(width), int(height), header.biBitCount == 1);
    if (!canvas.ready()) return 0;
    canvas.draw(0, int(height), bits, reinterpret_cast<const BITMAPINFO *>(&info));
    conversionBitmap = canvas.take();
    return conversionBitmap ? 1 : 0;
}

void CExtWbmp::GetBitmapHandle(HBITMAP &out) {
    out = nullptr;
    // The picture memory holds one-bit rows; any other depth would have the
    // platform read beyond them.
    if (!pixelBlock || infoHeader.biBitCount != 1 || infoHeader.biPlanes != 1) return;
    // Pictures beyond the picture limits are not drawn into device bitmaps.
    if (!PictureLimits::fits(infoHeader.biWidth, infoHeader.biHeight)) return;
    const size_t rowBytes = size_t(wbmpformat::packedRowBytes(uint64_t(infoHeader.biWidth)));
    const size_t height = size_t(infoHeader.biHeight);
    if (rowBytes % 2 == 0) {
        // The rows already have the 2-byte length that device bitmaps take.
        out = CreateBitmap(infoHeader.biWidth, infoHeader.biHeight, 1, 1, pixelBlock);
        return;
    }
    const size_t paddedBytes = rowBytes + 1;
    auto *padded = static_cast<unsigned char *>(std::calloc(paddedBytes * height, 1));
    if (!padded) return;
    for (size_t y = 0; y < height; ++y)
        std::memcpy(padded + y * paddedBytes, pixelBlock + y * rowBytes, rowBytes);
    out = CreateBitmap(infoHeader.biWidth, infoHeader.biHeight, 1, 1, padded);
    std::free(padded);
}

namespace wbmpdrawing {

Canvas::Canvas(int width, int height, bool monochrome) : width_(width) {
    screen_ = GetDC(nullptr);
    if (!screen_) return;
    memory_ = CreateCompatibleDC(screen_);
    if (!memory_) return;
    bitmap_ = monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                         : CreateCompatibleBitmap(screen_, width, height);
    if (!bitmap_) return;
    HGDIOBJ previous = SelectObject(memory_, bitmap_);
    if (!previous || previous == HGDI_ERROR) return;
    previous_ = previous;
    SetStretchBltMode(memory_, COLORONCOLOR);
}

Canvas::~Canvas() {
    if (previous_) SelectObject(memory_, previous_);
    if (memory_) DeleteDC(memory_);
    if (screen_) ReleaseDC(nullptr, screen_);
    if (bitmap_) DeleteObject(bitmap_);
}

bool Canvas::draw(int top, int rows, const void *bits, const BITMAPINFO *info) {
    if (!ready()) return false;
    const int drawn = StretchDIBits(memory_, 0, top, width_, rows, 0, 0, width_, rows, bits, info,
                                    DIB_RGB_COLORS, SRCCOPY);
    // A count of no rows drawn is a failure as much as the error value.
    if (drawn == GDI_ERROR || drawn <= 0) failed_ = true;
    return !failed_;
}

HBITMAP Canvas::take() {
    if (!ready() || failed_) return nullptr;
    SelectObject(memory_, previous_);
    previous_ = nullptr;
    HBITMAP bitmap = bitmap_;
    bitmap_ = nullptr;
    return bitmap;
}

HBITMAP drawPackedRows(int32_t width, int32_t height, const uint8_t *rows, uint64_t rowsGiven) {
    if (!PictureLimits::fits(width, height)) return nullptr;
    Canvas canvas(width, height, true);
    if (!canvas.ready()) return nullptr;
    if (rowsGiven > uint64_t(height)) rowsGiven = uint64_t(height);

    const uint64_t rowBytes = wbmpformat::packedRowBytes(uint64_t(width));
    const uint64_t stride = wbmpformat::dibRowStride(uint64_t(width));
    const uint64_t bandRows = stride >= kBandBytes ? 1 : kBandBytes / stride;
    struct {
        tagBITMAPINFOHEADER header;
        tagRGBQUAD colors[wbmpformat::kColorCount];
    } info{};
    info.header.biSize = sizeof(tagBITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = wbmpformat::kColorCount;
    std::memcpy(info.colors, kBlackWhite, sizeof(kBlackWhite));
    const auto *dib = reinterpret_cast<const BITMAPINFO *>(&info);

    // Rows already at the DIB's stride are drawn where they lie; others are
    // copied band by band into a buffer whose padding stays zero.
    std::vector<uint8_t> band;
    try {
        if (rowBytes != stride) band.assign(size_t(bandRows * stride), 0);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    for (uint64_t top = 0; top < rowsGiven; top += bandRows) {
        const uint64_t count = rowsGiven - top < bandRows ? rowsGiven - top : bandRows;
        const uint8_t *bits = rows + top * rowBytes;
        if (!band.empty()) {
            for (uint64_t y = 0; y < count; ++y)
                std::memcpy(band.data() + y * stride, bits + y * rowBytes, size_t(rowBytes));
            bits = band.data();
        }
        info.header.biHeight = -LONG(count);
        if (!canvas.draw(int(top), int(count), bits, dib)) return nullptr;
    }
    return canvas.take();
}

HBITMAP duplicateDeviceBitmap(HBITMAP source) {
    if (!source) return nullptr;
    BITMAP description;
    if (!GetObject(source, sizeof(description), &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return nullptr;
    // The rows are read as a DIB of the bitmap's own depth (rows padded to 4
    // bytes) and handed to a new device bitmap of that depth (rows padded to
    // 2 bytes), so the copy has the source's pixels and depth.
    const LONG width = description.bmWidth, height = description.bmHeight;
    const int bitsPerPixel = description.bmBitsPixel;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bitsPerPixel);
    info.header.biCompression = BI_RGB;
    const size_t dibStride = (size_t(width) * size_t(bitsPerPixel) + 31) / 32 * 4;
    const size_t deviceStride = (size_t(width) * size_t(bitsPerPixel) + 15) / 16 * 2;
    std::vector<uint8_t> rows;
    try {
        rows.assign(dibStride * size_t(height), 0);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    const int copied = GetDIBits(screen, source, 0, UINT(height), rows.data(),
                                 reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (copied != height) return nullptr;
    if (deviceStride != dibStride)
        for (size_t y = 1; y < size_t(height); ++y)
            std::memmove(rows.data() + y * deviceStride, rows.data() + y * dibStride, deviceStride);
    return CreateBitmap(width, height, 1, UINT(bitsPerPixel), rows.data());
}

}  // namespace wbmpdrawing
