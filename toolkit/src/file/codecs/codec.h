// The one interface every picture format implements, and the registry that
// finds a format by its first bytes or by its code. Every fact about a
// format is known in one place: its name, codes, file-name endings and first
// bytes in the registry's format table (registry.cpp), the depths it reads
// and writes and its reader and writer in its Codec record, which the table
// names.
//
// A decoder works in two phases: it reads the header, checks it against the
// limits and only then asks the sink for pixel memory, once; then it decodes
// the rows into that memory. Files, streams and memory buffers reach a
// decoder the same way, as a Source (file/source.h) that it reads on demand
// through its library's input hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "file/codecs/row_encoder.h"
#include "kernel/memory_table.h"
#include "memory_budget.h"
#include "picture_depths.h"
#include "picture_limits.h"
#include "toolkit_records.h"

namespace tk {

class FrameSink;
class Source;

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
    // When set, the picture is wanted at about this size: a decoder that can
    // reduce while decoding (JPEG, WebP, HEIF) produces the smallest reduced
    // size not below it (JPEG: not below half as much again, for the detail
    // of the last reduction), so the full-size picture is never held. PNG,
    // GIF, TIFF and lossy WebP with alpha average their rows by boxes as they
    // are decoded to at least twice this size (row_box_reduction.h). Others
    // ignore it.
    int32_t reduceToWidth = 0;
    int32_t reduceToHeight = 0;
    // The picture as a person sees it (TK_LOAD_AS_SHOWN): the load turns it
    // upright by its Exif orientation and brings its colours into sRGB by
    // its embedded profile. `reduceTo*` stays in the decoder's own sides:
    // the load turns the box shown into them before it asks.
    bool asShown = false;
    // On a conversion into a format that holds a profile: the colours stay
    // as stored and the profile goes along (TK_LOAD_KEEP_PROFILE).
    bool keepProfile = false;
    // The load may wait for memory that other loads give back, rather than
    // be refused, when it does not fit beside them (TK_LOAD_WAIT_FOR_MEMORY).
    bool waitForMemory = false;
    // The reservation of the whole load in the process-wide memory budget,
    // held until the load hands its picture over (a sized load: after the
    // reduction); null gives each sink its own.
    MemoryReservation *reservation = nullptr;
};

// Hands a decoder the pixel memory of the bitmap being loaded, and keeps the
// load within its memory budget: the picture together with the working
// memory the decoder and its library hold while they decode (a progressive
// JPEG's coefficients, a lossless WebP's pixels, a TIFF strip). A decoder
// counts its working memory before its library allocates it, so that a load
// over the budget is refused before the allocation that would pass it.
//
// Both are reserved in the process-wide memory budget (memory_budget.h)
// before they exist, in the load's reservation when one is given (it then
// keeps them past the sink, until the load ends), else in the sink's own.
// A load that may wait waits at its first reservation only.
class BitmapSink {
public:
    explicit BitmapSink(struct_TK_Bitmap *bitmap,
                        uint64_t memoryBudget = PictureLimits::loadMemoryBudget,
                        MemoryReservation *reservation = nullptr, bool mayWait = false)
        : bitmap_(bitmap),
          budget_(memoryBudget),
          reservation_(reservation ? reservation : &ownReservation_),
          mayWait_(mayWait) {}

    // Counts `bytes` of working memory, in place of what was counted before.
    // TK_ERR_NO_MEMORY, counting nothing, when they and the picture already
    // allocated would pass the budget.
    int setWorkingMemory(uint64_t bytes);

    // TK_SUCCESS when a picture of that shape is within the size limits and,
    // with the working memory counted, within the budget; TK_ERR_NO_MEMORY
    // when not, TK_ERR_INVALID_PARAM for sizes of 0 or less. The picture
    // checked last is reserved with the working memory counted after it.
    int checkPicture(int32_t width, int32_t height, int32_t bitsPerPixel) const;

    // Budget left beside a picture of that shape (0 when it does not fit).
    uint64_t spareBeside(int32_t width, int32_t height, int32_t bitsPerPixel) const;

    // Allocates the picture, top row first, after checking it as
    // checkPicture does.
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
    // Holds `bytes` of picture and working memory together in the budget.
    int reserve(uint64_t bytes);
    // This load's part of the budget: the smaller of its own and the
    // process-wide one.
    uint64_t budget() const;
    // True when the two together fit that part alone.
    bool fits(uint64_t first, uint64_t second) const;

    struct_TK_Bitmap *bitmap_;
    MemoryRef memory_;  // keeps pixels_ alive while the codec writes them
    uint64_t budget_;
    MemoryReservation ownReservation_;
    MemoryReservation *reservation_;
    bool mayWait_;
    uint64_t workingBytes_ = 0;
    uint64_t pictureBytes_ = 0;  // of the picture allocated, 0 before
    // Of the picture checked last, before it is allocated.
    mutable uint64_t plannedBytes_ = 0;
    uint64_t reservedBytes_ = 0;  // this sink's part of the reservation
    uint8_t *pixels_ = nullptr;
    size_t stride_ = 0;
};

// What a file holds beside its pixels, carried from a load to a save so
// that a converted file keeps it. Empty parts are not written.
struct PictureMetadata {
    // The Exif block as a JPEG file's APP1 segment holds it: "Exif\0\0",
    // then the TIFF header and its directories.
    std::vector<uint8_t> exif;
    // The embedded ICC colour profile, whole.
    std::vector<uint8_t> iccProfile;
};

// What a writer is given: the picture as displayed, top row first.
struct EncodeSource {
    const struct_TK_Bitmap *bitmap;  // Width, Height, BitsPerPixel, Order, ColorsUsed
    const uint8_t *(*rowAt)(const void *context, int32_t y);
    const void *context;
    const RGBQUAD *palette;  // ColorsUsed entries
    // What the writer embeds beside the pixels where its format holds it
    // (null: nothing).
    const PictureMetadata *metadata = nullptr;
    const uint8_t *row(int32_t y) const { return rowAt(context, y); }
};

// A set of the depths a file may hold: every picture depth, and the 2 bits
// per pixel that PNG and GIF files store (written from 4- or 8-bit
// pictures whose colours fit).
class DepthSet {
public:
    static constexpr int32_t kFileDepths[] = {1, 2, 4, 8, 16, 24, 32, 48, 64};

    constexpr DepthSet() = default;
    // Every depth listed must be a file depth; anything else does not compile.
    consteval DepthSet(std::initializer_list<int32_t> depths) {
        for (int32_t depth : depths) {
            const int index = indexOf(depth);
            if (index < 0) throw "not a file depth";
            bits_ = uint16_t(bits_ | (1u << index));
        }
    }
    constexpr bool has(int32_t bitsPerPixel) const {
        const int index = indexOf(bitsPerPixel);
        return index >= 0 && (bits_ >> index) & 1u;
    }
    constexpr bool empty() const { return bits_ == 0; }

private:
    static constexpr int indexOf(int32_t bitsPerPixel) {
        for (int i = 0; i < int(std::size(kFileDepths)); ++i)
            if (kFileDepths[i] == bitsPerPixel) return i;
        return -1;
    }
    uint16_t bits_ = 0;
    static_assert(std::size(kFileDepths) <= 16);
};

// How a JPEG writer samples the two colour channels: luma samples per
// chroma sample across and down (1 x 1 is 4:4:4, 2 x 1 is 4:2:2, 2 x 2 is
// 4:2:0, 4 x 1 is 4:1:1). The codes' table is in toolkit_records.h.
struct ChromaSubsampling {
    uint8_t across = 1;
    uint8_t down = 1;
};

constexpr ChromaSubsampling kChroma444{1, 1};
constexpr ChromaSubsampling kChroma422{2, 1};
constexpr ChromaSubsampling kChroma420{2, 2};
constexpr ChromaSubsampling kChroma411{4, 1};

// A format code a caller may pass for a format, with what it asks of the
// writer beyond the format.
struct FormatCode {
    int32_t code;
    ChromaSubsampling chroma = {};  // JPEG codes
};

struct Codec {
    int32_t format;  // TK_FMT_*: the code reads report, its entry in the format table
    // The depths a load at the file's own depth produces.
    DepthSet readDepths;
    // The depths the writer holds, so that a save is refused with TK_ERR_BPP
    // before the picture is converted; empty when the toolkit does not
    // write the format.
    DepthSet writeDepths;
    // The depths of writeDepths the writer holds as gray levels only: a
    // colour palette picture saved at one of them loses its colours, so a
    // conversion at the picture's own depth passes over them.
    DepthSet grayWriteDepths = DepthSet();
    // Fills info from the header. Status as for loads.
    int (*readInfo)(Source &source, const DecodeRequest &request, ImageInfo *info);
    // Decodes the first frame at the file's own depth into the sink and
    // fills info. TK_ERR_INCOMPLETE when the data ends before the picture is
    // complete (the rows decoded so far stay in the sink's memory).
    int (*load)(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info);
    // Encodes the picture at the given depth (one of writeDepths) and quality
    // factor (0 default, 2 best ... 255 smallest) into out; `formatCode` is
    // one of `codes`. Null for formats the toolkit does not write.
    int (*save)(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
                int32_t formatCode, std::vector<uint8_t> &out);
    // Hands over the file's Exif block as a JPEG file's APP1 segment holds
    // it (the six bytes "Exif\0\0", then the TIFF header and its
    // directories), for the capture-date reader; empty when the file holds
    // none. Null for formats whose Exif blocks the codec does not hand over.
    int (*readExif)(Source &source, std::vector<uint8_t> *exif) = nullptr;
    // Hands over the file's embedded ICC colour profile, whole; empty when
    // the file holds none. Null for formats that hold no profile.
    int (*readIccProfile)(Source &source, std::vector<uint8_t> *profile) = nullptr;
    // Decodes every frame of the file into the sink, each with its place,
    // delay, disposal and flags, and fills info as readInfo does (its frame
    // count the frames decoded). A file that goes wrong after its first frame
    // gives the frames before, as viewers show them. Null for formats whose
    // files hold one picture: the toolkit then makes a list of that one.
    int (*loadFrames)(Source &source, FrameSink &sink, ImageInfo *info) = nullptr;
    // Encodes every frame of a frame list (32-bit pictures with alpha, the
    // first the size of the screen, each with its place, delay and disposal)
    // as one animated file, with the metadata where the format holds it.
    // Null for formats whose files the toolkit writes with one picture.
    int (*saveFrames)(std::span<const struct_TK_Bitmap> frames, int32_t qualityFactor,
                      const PictureMetadata *metadata, std::vector<uint8_t> &out) = nullptr;
    // For a decoder that applies a file's orientation itself, in part or
    // whole: what is left to apply (1 to 8, Exif's numbering) to the picture
    // it delivers for a file whose Exif orientation is `declared`. Null when
    // the picture comes as stored and the whole orientation is left.
    int32_t (*orientationLeft)(int32_t declared) = nullptr;
    // Opens an encoder of a 24-bit picture that takes its rows as they come
    // (row_encoder.h): TK_SUCCESS, or TK_ERR_NO_MEMORY for sides over the
    // format's limits. Null for formats whose files are written whole.
    int (*openRows)(const RowPicture &picture, std::unique_ptr<RowEncoder> *encoder) = nullptr;
};

// A format of the registry's table. Its name, codes, endings and first bytes
// are known without its codec, so that telling a file's format or a name's
// opens no module.
struct Format {
    int32_t code;      // TK_FMT_*: the code reads report
    const char *name;  // "JPEG", "PNG", ...
    // File-name endings without the dot, lower case, null-terminated.
    const char *const *endings;
    // Every code that names the format, `code` first.
    std::span<const FormatCode> codes;
    // True when the bytes begin like a file of this format.
    bool (*sniff)(ByteSpan bytes);
    // The toolkit writes the format (its codec's `save` is set).
    bool writes = false;
    // The toolkit writes every frame of an animation into it (its codec's
    // `saveFrames` is set).
    bool writesFrames = false;
    // The codec linked into the toolkit, else null and...
    const Codec *codec = nullptr;
    // ...the file of the codec module that holds it, opened on the format's
    // first use (a codec whose library pulls in many others, or a heavy one).
    const char *module = nullptr;

    // The entry of `code` among the codes, or null.
    constexpr const FormatCode *findCode(int32_t wanted) const {
        for (const FormatCode &entry : codes)
            if (entry.code == wanted) return &entry;
        return nullptr;
    }
};

// The registry, in the order formats are tried. Formats are told by their
// first bytes only, never by a file name. Null for bytes or a code of no
// format the toolkit knows. A codec in a plug-in module is opened here, on the
// first use of its format; when its module cannot be opened, the codec
// returned reports TK_ERR_NO_CODEC from every operation.
const Codec *findCodec(ByteSpan bytes);
// The format code of the first bytes, as findCodec tells them, without
// opening any codec module (for reads of a file's framing alone); 0 for
// bytes of no format the toolkit knows.
int32_t formatOfBytes(ByteSpan bytes);
// The codec any of whose codes is `code`, or null.
const Codec *codecForFormat(int32_t code);
// The format any of whose codes is `code`, or null; opens no module.
const Format *formatForCode(int32_t code);
// The format table, in the order formats are sniffed.
std::span<const Format> formatTable();
// The chroma subsampling a JPEG-family code writes (4:2:0 for any other).
ChromaSubsampling jpegSubsampling(int32_t formatCode);
// Every codec of the registry in the table's order, opening every module
// (for tests and tools).
const Codec *const *allCodecs(size_t *count);

}  // namespace tk
