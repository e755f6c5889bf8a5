// The TIFF writer, over libtiff: one page (or a page for every frame of an
// animation) with the text entries of its Exif block, Deflate-compressed strips, with
// the horizontal predictor for pictures of 8 or 16-bit samples (it turns
// smooth tones into small differences that compress well; palette indices
// have no such order, so palette pictures go without it). Rows top first,
// channels in R, G, B(, A) order, 16-bit samples in this machine's byte
// order, which the file's header names.
#include "file/codecs/tiff_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include "file/codecs/frame_canvas.h"
#include "file/exif_text_tags.h"

namespace tk {
// Declared here so that save can test a requested depth against the codec's own writeDepths.
extern const Codec kTiffCodec;
}

namespace tk::tiff {

namespace {

// About this many bytes of rows per strip.
constexpr size_t kStripBytes = size_t(256) << 10;

// The file being written, as libtiff sees it: a byte vector with a position.
struct MemoryFile {
    // Not owned: this is the caller's output vector, so the finished file needs no copy.
    std::vector<uint8_t> *bytes;
    uint64_t position = 0;
    // libtiff passes back only a general failure, so this flag lets encode tell lack of memory
    // from other errors.
    bool failed = false;  // out of memory while writing
};

// libtiff reads back what it wrote when it links a page's directory to the
// one before.
tmsize_t readMemory(thandle_t handle, void *data, tmsize_t size) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (size < 0) return -1;
    const uint64_t held = file->bytes->size();
    if (file->position >= held) return 0;
    const size_t count = size_t(std::min<uint64_t>(uint64_t(size), held - file->position));
    std::memcpy(data, file->bytes->data() + file->position, count);
    file->position += count;
    return tmsize_t(count);
}

// Writes at the current position, overwriting bytes already there and growing the vector only when
// the end lies past its size. With 10 bytes held and the position at 12, a 4-byte write resizes to
// 16, and bytes 10 and 11 become zero.
tmsize_t writeMemory(thandle_t handle, void *data, tmsize_t size) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (size < 0) return -1;
    const uint64_t end = file->position + uint64_t(size);
    try {
        if (end > file->bytes->size()) file->bytes->resize(size_t(end));
    } catch (const std::bad_alloc &) {
        // The exception must stop here, since it may not pass through libtiff's C code.
        file->failed = true;
        return -1;
    }
    std::memcpy(file->bytes->data() + file->position, data, size_t(size));
    file->position = end;
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<MemoryFile *>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes->size();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // toff_t is unsigned, so a sum past its range would wrap round to a small position; such a
    // seek is refused and the position stays as it was.
    if (offset > UINT64_MAX - base) return toff_t(-1);
    file->position = base + offset;  // a later write fills any gap
    return file->position;
}

// Nothing to release: the bytes belong to the caller and the MemoryFile to encode.
int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return static_cast<MemoryFile *>(handle)->bytes->size(); }
// Returning 0 tells libtiff that the file cannot be mapped.
int refuseMap(thandle_t, void **, toff_t *) { return 0; }
void noUnmap(thandle_t, void *, toff_t) {}

// Problems come back to the caller as status codes; the text is not shown.
int swallowMessage(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct OptionsDeleter {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};
struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

// The sample layout of one depth.
struct TiffPlan {
    uint16_t samples = 1;
    uint16_t bitsPerSample = 8;
    // A PHOTOMETRIC_ value; setTags also decides from it whether to write a colour map or a
    // predictor.
    uint16_t photometric = PHOTOMETRIC_RGB;
    bool alpha = false;
    bool swapRedBlue = false;
};

// Picks the layout from depth and channel order, and leaves the plan untouched when it returns
// false. The depth asked for must be the bitmap's own, as nothing here converts between depths.
bool planFor(const struct_TK_Bitmap &bitmap, int32_t bitsPerPixel, TiffPlan *plan) {
    if (bitmap.BitsPerPixel != bitsPerPixel) return false;
    const bool gray = bitmap.Order == TK_ORDER_GRAY;
    const bool bgr = bitmap.Order == TK_ORDER_BGR;
    switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            *plan = {1, uint16_t(bitsPerPixel),
                     uint16_t(gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE), false, false};
            return true;
        case 16:
            if (!gray) return false;
            *plan = {1, 16, PHOTOMETRIC_MINISBLACK, false, false};
            return true;
        case 24:
        case 32:
        case 48:
        case 64:
            // Depths that divide by 24 have three samples, the others four: 48 gives three of 16
            // bits, 32 gives four of 8 bits with alpha last.
            if (!bgr && bitmap.Order != TK_ORDER_RGB) return false;
            *plan = {uint16_t(bitsPerPixel % 24 == 0 ? 3 : 4),
                     uint16_t(bitsPerPixel >= 48 ? 16 : 8), PHOTOMETRIC_RGB,
                     bitsPerPixel == 32 || bitsPerPixel == 64, bgr};
            return true;
        default:
            return false;
    }
}

// Input and output must be different rows: out[0] is written before in[0] is read, so swapping in
// place would lose the first channel. Only whole pixels are touched, not row padding.
void swapRow(const uint8_t *in, uint8_t *out, const TiffPlan &plan, int32_t width) {
    const size_t channels = plan.samples;
    if (plan.bitsPerSample == 8) {
        for (int32_t x = 0; x < width; ++x, in += channels, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4) out[3] = in[3];
        }
        return;
    }
    const auto *from = reinterpret_cast<const uint16_t *>(in);
    auto *to = reinterpret_cast<uint16_t *>(out);
    for (int32_t x = 0; x < width; ++x, from += channels, to += channels) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        if (channels == 4) to[3] = from[3];
    }
}

// The colour profile, when there is one to embed.
bool setProfileTag(TIFF *tiff, const PictureMetadata *metadata) {
    if (!metadata || metadata->iccProfile.empty()) return true;
    return TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(metadata->iccProfile.size()),
                        metadata->iccProfile.data()) == 1;
}

// Stops at the first tag libtiff refuses. Order matters: the predictor tag exists only once the
// compression is chosen, and the extra samples and colour map are checked or sized by the sample
// count and depth set before them.
bool setTags(TIFF *tiff, const struct_TK_Bitmap &bitmap, const TiffPlan &plan,
             const RGBQUAD *palette, uint32_t rowsPerStrip) {
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(bitmap.Width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(bitmap.Height)) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, plan.samples) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, plan.bitsPerSample) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, plan.photometric) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (ok && plan.bitsPerSample >= 8 && plan.photometric != PHOTOMETRIC_PALETTE)
        ok = TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && plan.alpha) {
        // Marks the fourth sample as straight alpha, so that readers don't take the colours as
        // premultiplied.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && plan.photometric == PHOTOMETRIC_PALETTE) {
        // Colour maps hold 16-bit levels, every entry of the depth.
        const uint32_t count = 1u << plan.bitsPerSample;
        // ColorsUsed may be above or below the depth's entry count; extra entries are ignored and
        // absent ones stay black.
        const uint32_t used = bitmap.ColorsUsed < count ? bitmap.ColorsUsed : count;
        std::vector<uint16_t> red(count, 0), green(count, 0), blue(count, 0);
        for (uint32_t i = 0; i < used; ++i) {
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and
            // 128 becomes 32896.
            red[i] = uint16_t(palette[i].rgbRed * 257u);
            green[i] = uint16_t(palette[i].rgbGreen * 257u);
            blue[i] = uint16_t(palette[i].rgbBlue * 257u);
        }
        ok = TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // The resolution is written only when both axes have one; otherwise all three tags are left
    // out.
    if (ok && bitmap.XResolution > 0 && bitmap.YResolution > 0) {
        ok = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
             TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(bitmap.XResolution)) &&
             TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(bitmap.YResolution));
    }
    return ok;
}

// The file being written into `out`, through libtiff, which reports its
// problems as status codes only.
class TiffOutput {
public:
    explicit TiffOutput(std::vector<uint8_t> &out) : file_{&out} {}

    int open() {
        file_.bytes->clear();
        options_.reset(TIFFOpenOptionsAlloc());
        if (!options_) return TK_ERR_NO_MEMORY;
        TIFFOpenOptionsSetErrorHandlerExtR(options_.get(), swallowMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options_.get(), swallowMessage, nullptr);
        tiff_.reset(TIFFClientOpenExt("memory", "w", &file_, readMemory, writeMemory, seekMemory,
                                      closeMemory, sizeOfMemory, refuseMap, noUnmap,
                                      options_.get()));
        return tiff_ ? TK_SUCCESS : TK_ERR_NO_MEMORY;
    }

    // Writes one page, its directory after it.
    int writePage(const EncodeSource &source, const TiffPlan &plan, std::vector<uint8_t> &scratch) {
        const struct_TK_Bitmap &bitmap = *source.bitmap;
        const size_t rowBytes = (size_t(bitmap.Width) * plan.samples * plan.bitsPerSample + 7) / 8;
        const uint32_t rowsPerStrip =
            uint32_t(kStripBytes / rowBytes > 0 ? kStripBytes / rowBytes : 1);
        try {
            scratch.resize(rowBytes);
        } catch (const std::bad_alloc &) {
            return TK_ERR_NO_MEMORY;
        }
        if (!setTags(tiff_.get(), bitmap, plan, source.palette, rowsPerStrip) ||
            !setProfileTag(tiff_.get(), source.metadata))
            return failure();
        for (const ExifTextTag &tag : pageTags_) setText(tag);
        if (exifOffset_ && !TIFFSetField(tiff_.get(), TIFFTAG_EXIFIFD, exifOffset_))
            return failure();
        // libtiff's predictor works on the row it is given: every row goes
        // through the scratch row, never the picture's own memory.
        for (int32_t y = 0; y < bitmap.Height; ++y) {
            const uint8_t *row = source.row(y);
            if (plan.swapRedBlue)
                swapRow(row, scratch.data(), plan, bitmap.Width);
            else
                std::memcpy(scratch.data(), row, rowBytes);
            if (TIFFWriteScanline(tiff_.get(), scratch.data(), uint32_t(y), 0) < 0)
                return failure();
        }
        if (!TIFFWriteDirectory(tiff_.get())) return failure();
        // The Exif facts belong to the first page.
        pageTags_.clear();
        exifOffset_ = 0;
        return TK_SUCCESS;
    }

    // The text entries of an Exif block: those of the picture's own
    // directory (make, model, date ...) as tags of the next page, those of
    // the Exif directory (the capture dates ...) in an Exif directory
    // written here, before the page that points to it. Entries libtiff
    // does not know as text are left out.
    int writeExif(const PictureMetadata *metadata) {
        pageTags_.clear();
        if (!metadata || metadata->exif.empty()) return TK_SUCCESS;
        std::vector<ExifTextTag> tags;
        if (int status = exifTextTags(metadata->exif.data(), metadata->exif.size(), &tags);
            status != TK_SUCCESS)
            return status;
        bool exifDirectory = false;
        for (const ExifTextTag &tag : tags) exifDirectory = exifDirectory || tag.inExifDirectory;
        if (exifDirectory) {
            if (TIFFCreateEXIFDirectory(tiff_.get()) != 0) return failure();
            for (const ExifTextTag &tag : tags)
                if (tag.inExifDirectory) setText(tag);
            uint64_t offset = 0;
            if (!TIFFWriteCustomDirectory(tiff_.get(), &offset)) return failure();
            exifOffset_ = offset;
            TIFFFreeDirectory(tiff_.get());
            if (TIFFCreateDirectory(tiff_.get()) != 0) return failure();
        }
        try {
            for (ExifTextTag &tag : tags)
                if (!tag.inExifDirectory) pageTags_.push_back(std::move(tag));
        } catch (const std::bad_alloc &) {
            return TK_ERR_NO_MEMORY;
        }
        return TK_SUCCESS;
    }

    int close() {
        tiff_.reset();
        return file_.failed ? TK_ERR_NO_MEMORY : TK_SUCCESS;
    }

private:
    int failure() const { return file_.failed ? TK_ERR_NO_MEMORY : TK_FAILURE; }
    void setText(const ExifTextTag &tag) {
        if (TIFFFindField(tiff_.get(), tag.tag, TIFF_ASCII))
            TIFFSetField(tiff_.get(), tag.tag, tag.text.c_str());
    }

    std::vector<ExifTextTag> pageTags_;
    uint64_t exifOffset_ = 0;

    MemoryFile file_;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options_;
    std::unique_ptr<TIFF, TiffCloser> tiff_;  // closed before the options go
};

int encode(const EncodeSource &source, const TiffPlan &plan, std::vector<uint8_t> &out) {
    TiffOutput output(out);
    std::vector<uint8_t> scratch;
    int status = output.open();
    if (status == TK_SUCCESS) status = output.writeExif(source.metadata);
    if (status == TK_SUCCESS) status = output.writePage(source, plan, scratch);
    const int closed = output.close();
    return status == TK_SUCCESS ? closed : status;
}

const uint8_t *canvasRow(const void *context, int32_t y) {
    return static_cast<const FrameCanvas *>(context)->row(y);
}

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t /*qualityFactor*/,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
    // The codec's depth list is checked first, so an unlisted depth gives TK_ERR_BPP even when the
    // bitmap itself is invalid.
    if (!kTiffCodec.writeDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt || bitmap->Width <= 0 || bitmap->Height <= 0)
        return TK_ERR_INVALID_PARAM;
    TiffPlan plan;
    // 16 bits hold gray only: x1r5g5b5 colour has no TIFF form here.
    if (!planFor(*bitmap, bitsPerPixel, &plan))
        return bitsPerPixel == 16 ? TK_ERR_BPP : TK_ERR_INVALID_PARAM;
    if (plan.photometric == PHOTOMETRIC_PALETTE && !source.palette) return TK_ERR_INVALID_PARAM;
    const int status = encode(source, plan, out);
    // A failed save leaves the vector empty, never holding part of a file.
    if (status != TK_SUCCESS) out.clear();
    return status;
}

// Each page is the picture the animation shows at that frame, at the
// size of the screen, with its alpha.
int saveFrames(std::span<const struct_TK_Bitmap> frames, int32_t /*qualityFactor*/,
               const PictureMetadata *metadata, std::vector<uint8_t> &out) {
    if (frames.empty()) return TK_ERR_INVALID_PARAM;
    FrameCanvas canvas;
    if (!canvas.make(frames[0].Width, frames[0].Height)) return TK_ERR_NO_MEMORY;
    struct_TK_Bitmap page{};
    page.Width = canvas.width();
    page.Height = canvas.height();
    page.BitsPerPixel = 32;
    page.Order = TK_ORDER_BGR;
    page.XResolution = frames[0].XResolution;
    page.YResolution = frames[0].YResolution;
    TiffPlan plan;
    if (!planFor(page, 32, &plan)) return TK_FAILURE;
    const EncodeSource source{&page, &canvasRow, &canvas, nullptr};

    TiffOutput output(out);
    std::vector<uint8_t> scratch;
    int status = output.open();
    if (status == TK_SUCCESS) status = output.writeExif(metadata);
    for (const struct_TK_Bitmap &frame : frames) {
        if (status != TK_SUCCESS) break;
        status = canvas.lay(frame);
        if (status == TK_SUCCESS) status = output.writePage(source, plan, scratch);
        canvas.dispose(frame);
    }
    const int closed = output.close();
    if (status == TK_SUCCESS) status = closed;
    if (status != TK_SUCCESS) out.clear();
    return status;
}

}  // namespace tk::tiff
