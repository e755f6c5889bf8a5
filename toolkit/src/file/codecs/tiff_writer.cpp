// The TIFF writer, over libtiff: one page, Deflate-compressed strips, with
// the horizontal predictor for pictures of 8 or 16-bit samples (it turns
// smooth tones into small differences that compress well; palette indices
// have no such order, so palette pictures go without it). Rows top first,
// channels in R, G, B(, A) order, 16-bit samples in this machine's byte
// order, which the file's header names.
#include "file/codecs/tiff_writer.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

namespace tk {
extern const Codec kTiffCodec;
}

namespace tk::tiff {

namespace {

// About this many bytes of rows per strip.
constexpr size_t kStripBytes = size_t(256) << 10;

// The file being written, as libtiff sees it: a byte vector with a position.
struct MemoryFile {
    std::vector<uint8_t> *bytes;
    uint64_t position = 0;
    bool failed = false;  // out of memory while writing
};

tmsize_t refuseRead(thandle_t, void *, tmsize_t) { return 0; }

tmsize_t writeMemory(thandle_t handle, void *data, tmsize_t size) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (size < 0) return -1;
    const uint64_t end = file->position + uint64_t(size);
    try {
        if (end > file->bytes->size()) file->bytes->resize(size_t(end));
    } catch (const std::bad_alloc &) {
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
    if (offset > UINT64_MAX - base) return toff_t(-1);
    file->position = base + offset;  // a later write fills any gap
    return file->position;
}

int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return static_cast<MemoryFile *>(handle)->bytes->size(); }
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
    uint16_t photometric = PHOTOMETRIC_RGB;
    bool alpha = false;
    bool swapRedBlue = false;
};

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
            if (!bgr && bitmap.Order != TK_ORDER_RGB) return false;
            *plan = {uint16_t(bitsPerPixel % 24 == 0 ? 3 : 4),
                     uint16_t(bitsPerPixel >= 48 ? 16 : 8), PHOTOMETRIC_RGB,
                     bitsPerPixel == 32 || bitsPerPixel == 64, bgr};
            return true;
        default:
            return false;
    }
}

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
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && plan.photometric == PHOTOMETRIC_PALETTE) {
        // Colour maps hold 16-bit levels, every entry of the depth.
        const uint32_t count = 1u << plan.bitsPerSample;
        const uint32_t used = bitmap.ColorsUsed < count ? bitmap.ColorsUsed : count;
        std::vector<uint16_t> red(count, 0), green(count, 0), blue(count, 0);
        for (uint32_t i = 0; i < used; ++i) {
            red[i] = uint16_t(palette[i].rgbRed * 257u);
            green[i] = uint16_t(palette[i].rgbGreen * 257u);
            blue[i] = uint16_t(palette[i].rgbBlue * 257u);
        }
        ok = TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (ok && bitmap.XResolution > 0 && bitmap.YResolution > 0) {
        ok = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
             TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(bitmap.XResolution)) &&
             TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(bitmap.YResolution));
    }
    return ok;
}

int encode(const EncodeSource &source, const TiffPlan &plan, std::vector<uint8_t> &out) {
    const struct_TK_Bitmap &bitmap = *source.bitmap;
    const size_t rowBytes = (size_t(bitmap.Width) * plan.samples * plan.bitsPerSample + 7) / 8;
    const uint32_t rowsPerStrip = uint32_t(kStripBytes / rowBytes > 0 ? kStripBytes / rowBytes : 1);
    std::vector<uint8_t> scratch;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    try {
        scratch.resize(rowBytes);
        out.clear();
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    if (!options) return TK_ERR_NO_MEMORY;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), swallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), swallowMessage, nullptr);

    MemoryFile file{&out};
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("memory", "w", &file, refuseRead, writeMemory, seekMemory, closeMemory,
                          sizeOfMemory, refuseMap, noUnmap, options.get()));
    if (!tiff) return TK_ERR_NO_MEMORY;
    if (!setTags(tiff.get(), bitmap, plan, source.palette, rowsPerStrip) ||
        !setProfileTag(tiff.get(), source.metadata))
        return file.failed ? TK_ERR_NO_MEMORY : TK_FAILURE;
    // libtiff's predictor works on the row it is given: every row goes
    // through the scratch row, never the picture's own memory.
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        const uint8_t *row = source.row(y);
        if (plan.swapRedBlue)
            swapRow(row, scratch.data(), plan, bitmap.Width);
        else
            std::memcpy(scratch.data(), row, rowBytes);
        if (TIFFWriteScanline(tiff.get(), scratch.data(), uint32_t(y), 0) < 0)
            return file.failed ? TK_ERR_NO_MEMORY : TK_FAILURE;
    }
    if (!TIFFWriteDirectory(tiff.get())) return file.failed ? TK_ERR_NO_MEMORY : TK_FAILURE;
    tiff.reset();
    return file.failed ? TK_ERR_NO_MEMORY : TK_SUCCESS;
}

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t /*qualityFactor*/,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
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
    if (status != TK_SUCCESS) out.clear();
    return status;
}

}  // namespace tk::tiff
