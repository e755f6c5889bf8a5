// The one interface every picture format implements, and the registry that
// finds a format by its first bytes or by its code.
//
// A decoder works in two phases: it reads the header, checks it against the
// limits and only then asks the sink for pixel memory, once; then it decodes
// the rows into that memory. Files and memory buffers reach a decoder the
// same way, as a span of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit_records.h"

namespace tk {

struct ByteSpan {
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// What a header tells about a picture, as the file-information record holds it.
struct ImageInfo {
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;      // the depth a load at depth 0 produces
    int32_t order = TK_ORDER_BGR;  // the order a load at depth 0 produces
    int32_t frameCount = 1;        // counted only when the request asks for it
    uint32_t flags = 0;            // TK_INFO_*
    COLORREF background = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    const char *compression = "";  // static text
};

struct DecodeRequest {
    bool countFrames = false;      // count every frame (GIF, TIFF pages, WebP)
    int32_t order = TK_ORDER_BGR;  // the colour order the caller wants (a hint: decoders
                                   // producing 24/32-bit colour may honour it directly)
};

// Hands a decoder the pixel memory of the bitmap being loaded.
class BitmapSink {
public:
    explicit BitmapSink(struct_TK_Bitmap *bitmap) : bitmap_(bitmap) {}

    // Allocates the picture, top row first, after checking the limits.
    // Depths: 1/4/8 (palette; `palette` of `paletteCount` entries, or gray when
    // order is TK_ORDER_GRAY), 16 (gray 16-bit when order is gray), 24, 32
    // (alpha in the 4th byte), 48, 64 (16 bits per channel, native endian).
    // Returns a status; on failure nothing is allocated.
    int allocate(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t order,
                 const RGBQUAD *palette = nullptr, uint32_t paletteCount = 0);

    uint8_t *row(int32_t y) const { return pixels_ + size_t(y) * stride_; }
    size_t stride() const { return stride_; }
    uint8_t *pixels() const { return pixels_; }
    struct_TK_Bitmap *bitmap() const { return bitmap_; }

private:
    struct_TK_Bitmap *bitmap_;
    uint8_t *pixels_ = nullptr;
    size_t stride_ = 0;
};

// What a writer is given: the picture as displayed, top row first.
struct EncodeSource {
    const struct_TK_Bitmap *bitmap;  // Width, Height, BitsPerPixel, Order, ColorsUsed
    const uint8_t *(*rowAt)(const void *context, int32_t y);
    const void *context;
    const RGBQUAD *palette;  // ColorsUsed entries
    const uint8_t *row(int32_t y) const { return rowAt(context, y); }
};

struct Codec {
    int32_t format;    // TK_FMT_*
    const char *name;  // "JPEG", "PNG", ...
    // True when the bytes begin like a file of this format.
    bool (*sniff)(ByteSpan bytes);
    // Fills info from the header. Status as for loads.
    int (*readInfo)(ByteSpan bytes, const DecodeRequest &request, ImageInfo *info);
    // Decodes the first frame at the file's own depth into the sink and
    // fills info. TK_ERR_INCOMPLETE when the data ends before the picture is
    // complete (the rows decoded so far stay in the sink's memory).
    int (*load)(ByteSpan bytes, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info);
    // Encodes the picture at the given depth and quality factor (0 default,
    // 2 best ... 255 smallest) into out. TK_ERR_BPP for a depth the format
    // cannot hold. Null for formats the toolkit does not write.
    int (*save)(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
                int32_t formatCode, std::vector<uint8_t> &out);
    // True when the writer can hold pictures of that depth; lets a save be
    // refused with TK_ERR_BPP before the picture is converted.
    bool (*writesDepth)(int32_t bitsPerPixel);
    // True when counting the frames walks the whole file (the frames follow
    // one another to its end): an information read that counts them reads
    // all of it, where others read only the first bytes the header needs.
    bool framesSpanFile = false;
};

// The registry, in the order formats are tried. Formats are told by their
// first bytes only, never by a file name.
const Codec *findCodec(ByteSpan bytes);
const Codec *codecForFormat(int32_t format);
const Codec *const *allCodecs(size_t *count);

}  // namespace tk
