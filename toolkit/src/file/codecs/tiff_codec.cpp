// TIFF reader over libtiff: the first page of gray, palette, RGB and CMYK
// files in strips or tiles, at 8 or 16 bits per sample, with or without an
// alpha sample.
//
// The usual layouts are read row by row (strips) or tile by tile into the
// bitmap at the file's own depth: 16-bit samples stay 16-bit (48/64-bit
// colour, 16-bit gray). Layouts outside those (separate colour planes, other
// orientations, unusual sample widths or colour spaces) go through libtiff's
// general RGBA reader and load as 32-bit colour.
#include "file/codecs/tiff_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/tiff_memory.h"
#include "file/codecs/tiff_samples.h"
#include "kernel/bitmap_store.h"

namespace tk {

namespace {

// A tile of a legitimate file is a small part of its picture; a tile buffer
// is refused beyond this.
constexpr uint64_t kMaxTileBytes = uint64_t(256) << 20;
// A row of the widest picture with four 16-bit samples per pixel takes half
// a megabyte; a row buffer beyond this only comes from an absurd sample
// count.
constexpr uint64_t kMaxRowBytes = uint64_t(64) << 20;

enum class TiffRoute {
    Direct,   // rows or tiles converted by convertTiffRun
    General,  // libtiff's RGBA reader, 32-bit output
};

struct TiffPlan {
    TiffRoute route = TiffRoute::Direct;
    int32_t width = 0;
    int32_t height = 0;
    bool bottomUp = false;  // rows stored bottom row first
    bool alpha = false;
    TiffSampleLayout samples;
    std::vector<RGBQUAD> palette;

    int32_t bitsPerPixel() const {
        return route == TiffRoute::General ? 32 : samples.bitsPerPixel();
    }
    int32_t order() const {
        if (route == TiffRoute::Direct && samples.pixels == TiffPixels::Gray) return TK_ORDER_GRAY;
        return samples.rgbOrder ? TK_ORDER_RGB : TK_ORDER_BGR;
    }
};

// Reads the colour table; tables whose entries all fit in 8 bits were
// written with 8-bit values, as some writers do.
bool readPalette(TIFF *tiff, uint16_t bitsPerSample, std::vector<RGBQUAD> *palette) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return false;
    const size_t count = size_t(1) << bitsPerSample;
    bool wide = false;
    for (size_t i = 0; i < count; ++i)
        wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    const int shift = wide ? 8 : 0;
    palette->resize(count);
    for (size_t i = 0; i < count; ++i)
        (*palette)[i] =
            RGBQUAD{BYTE(blue[i] >> shift), BYTE(green[i] >> shift), BYTE(red[i] >> shift), 0};
    return true;
}

bool isByteDepth(uint16_t bitsPerSample) { return bitsPerSample == 8 || bitsPerSample == 16; }
bool isIndexDepth(uint16_t bitsPerSample) {
    return bitsPerSample == 1 || bitsPerSample == 2 || bitsPerSample == 4 || bitsPerSample == 8;
}

// Decides how the current directory is read. Returns a status.
int planFor(TIFF *tiff, int32_t requestedOrder, TiffPlan *plan) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
        return TK_ERR_FILE_FORMAT;
    plan->width = int32_t(width);
    plan->height = int32_t(height);

    uint16_t bitsPerSample = 1, samplesPerPixel = 1, planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE, inkSet = INKSET_CMYK, photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    if (!TIFFIsCODECConfigured(compression)) return TK_ERR_FILE_FORMAT;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t extraCount = 0;
    uint16_t *extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    const bool firstExtraIsAlpha =
        extraCount > 0 && extraTypes &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);

    // libtiff turns JPEG-compressed YCbCr into RGB itself when asked.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        photometric = PHOTOMETRIC_RGB;

    TiffSampleLayout &samples = plan->samples;
    samples.bitsPerSample = bitsPerSample;
    samples.samplesPerPixel = samplesPerPixel;
    samples.rgbOrder = requestedOrder == TK_ORDER_RGB;
    samples.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;

    const bool plainLayout =
        (sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID) &&
        (planar == PLANARCONFIG_CONTIG || samplesPerPixel == 1) &&
        (orientation == ORIENTATION_TOPLEFT || orientation == ORIENTATION_BOTLEFT);
    bool direct = false;
    int colourSamples = 0;
    if (plainLayout) {
        switch (photometric) {
            case PHOTOMETRIC_MINISBLACK:
            case PHOTOMETRIC_MINISWHITE:
                if (samplesPerPixel == 1 && (isIndexDepth(bitsPerSample) || bitsPerSample == 16)) {
                    samples.pixels = TiffPixels::Gray;
                    direct = true;
                } else if (isByteDepth(bitsPerSample)) {
                    samples.model = TiffColourModel::Gray;
                    colourSamples = 1;
                }
                break;
            case PHOTOMETRIC_PALETTE:
                if (samplesPerPixel == 1 && isIndexDepth(bitsPerSample) &&
                    readPalette(tiff, bitsPerSample, &plan->palette)) {
                    samples.pixels = TiffPixels::Palette;
                    direct = true;
                }
                break;
            case PHOTOMETRIC_RGB:
                if (samplesPerPixel >= 3 && isByteDepth(bitsPerSample)) {
                    samples.model = TiffColourModel::Rgb;
                    colourSamples = 3;
                }
                break;
            case PHOTOMETRIC_SEPARATED:
                if (inkSet == INKSET_CMYK && samplesPerPixel >= 4 && isByteDepth(bitsPerSample)) {
                    samples.model = TiffColourModel::Cmyk;
                    colourSamples = 4;
                }
                break;
            default:
                break;
        }
    }
    if (colourSamples > 0) {
        samples.pixels = TiffPixels::Colour;
        if (firstExtraIsAlpha && samplesPerPixel > colourSamples) {
            samples.alphaSample = colourSamples;
            samples.premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
        }
        plan->alpha = samples.alphaSample >= 0;
        direct = true;
    }
    if (direct) {
        plan->route = TiffRoute::Direct;
        plan->bottomUp = orientation == ORIENTATION_BOTLEFT;
        return TK_SUCCESS;
    }

    char message[1024];
    if (!TIFFRGBAImageOK(tiff, message)) return TK_ERR_FILE_FORMAT;
    plan->route = TiffRoute::General;
    plan->alpha = firstExtraIsAlpha;
    return TK_SUCCESS;
}

int32_t dotsPerInch(TIFF *tiff, ttag_t tag, uint16_t unit) {
    float value = 0;
    if (unit == RESUNIT_NONE || !TIFFGetField(tiff, tag, &value)) return 0;
    double dpi = unit == RESUNIT_CENTIMETER ? double(value) * 2.54 : double(value);
    if (!std::isfinite(dpi) || dpi <= 0 || dpi > 1e6) return 0;
    return int32_t(std::lround(dpi));
}

const char *compressionName(TIFF *tiff) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
        case COMPRESSION_NONE:
            return "none";
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            return "CCITT";
        case COMPRESSION_LZW:
            return "LZW";
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG:
            return "JPEG";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return "Deflate";
        case COMPRESSION_PACKBITS:
            return "PackBits";
        case COMPRESSION_LZMA:
            return "LZMA";
        case COMPRESSION_ZSTD:
            return "ZSTD";
        case COMPRESSION_WEBP:
            return "WebP";
        default:
            return "other";
    }
}

void describe(TIFF *tiff, const TiffPlan &plan, bool countPages, ImageInfo *info) {
    info->format = TK_FMT_TIFF;
    info->width = plan.width;
    info->height = plan.height;
    info->bitsPerPixel = plan.bitsPerPixel();
    info->order = plan.order();
    info->flags = plan.alpha ? uint32_t(TK_INFO_ALPHA) : 0u;
    info->frameCount = 1;
    if (countPages) {
        // libtiff stops at loops in the directory chain and at its own
        // directory limit.
        const tdir_t pages = TIFFNumberOfDirectories(tiff);
        info->frameCount = pages < 1 ? 1 : pages > tdir_t(INT32_MAX) ? INT32_MAX : int32_t(pages);
    }
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    info->xResolution = dotsPerInch(tiff, TIFFTAG_XRESOLUTION, unit);
    info->yResolution = dotsPerInch(tiff, TIFFTAG_YRESOLUTION, unit);
    info->compression = compressionName(tiff);
}

class TiffDecoder {
public:
    TiffDecoder(TIFF *tiff, const TiffPlan &plan) : tiff_(tiff), plan_(plan) {}

    // Checks the row or tile layout and takes the buffer one row or tile is
    // decoded into. Returns a status.
    int prepare() {
        if (plan_.route == TiffRoute::General) return TK_SUCCESS;
        uint64_t bufferBytes = 0;
        if (TIFFIsTiled(tiff_)) {
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight_);
            const tmsize_t tileBytes = TIFFTileSize(tiff_);
            const tmsize_t rowBytes = TIFFTileRowSize(tiff_);
            if (tileWidth_ == 0 || tileHeight_ == 0 || tileBytes <= 0 || rowBytes <= 0 ||
                uint64_t(rowBytes) < plan_.samples.sourceBytes(tileWidth_) ||
                uint64_t(tileBytes) / uint64_t(rowBytes) < tileHeight_)
                return TK_ERR_FILE_FORMAT;
            if (uint64_t(tileBytes) > kMaxTileBytes) return TK_ERR_NO_MEMORY;
            bufferBytes = uint64_t(tileBytes);
            rowBytes_ = size_t(rowBytes);
        } else {
            const tmsize_t lineBytes = TIFFScanlineSize(tiff_);
            if (lineBytes <= 0 || uint64_t(lineBytes) < plan_.samples.sourceBytes(plan_.width))
                return TK_ERR_FILE_FORMAT;
            if (uint64_t(lineBytes) > kMaxRowBytes) return TK_ERR_NO_MEMORY;
            bufferBytes = uint64_t(lineBytes);
        }
        buffer_.reset(new (std::nothrow) uint8_t[size_t(bufferBytes)]);
        return buffer_ ? TK_SUCCESS : TK_ERR_NO_MEMORY;
    }

    // Returns TK_SUCCESS, or TK_FAILURE when libtiff could not read a part
    // (the rows before it are kept).
    int decode(BitmapSink &sink) {
        sink_ = &sink;
        if (plan_.route == TiffRoute::General) return decodeGeneral();
        return TIFFIsTiled(tiff_) ? decodeTiles() : decodeRows();
    }

private:
    uint8_t *displayRow(uint32_t fileRow) const {
        return sink_->row(plan_.bottomUp ? plan_.height - 1 - int32_t(fileRow) : int32_t(fileRow));
    }

    int decodeRows() {
        const uint32_t width = uint32_t(plan_.width);
        for (uint32_t y = 0; y < uint32_t(plan_.height); ++y) {
            if (TIFFReadScanline(tiff_, buffer_.get(), y, 0) < 0) return TK_FAILURE;
            convertTiffRun(plan_.samples, buffer_.get(), displayRow(y), 0, width);
        }
        return TK_SUCCESS;
    }

    int decodeTiles() {
        const uint64_t width = uint64_t(plan_.width), height = uint64_t(plan_.height);
        for (uint64_t top = 0; top < height; top += tileHeight_) {
            const uint32_t rows = uint32_t(std::min<uint64_t>(tileHeight_, height - top));
            for (uint64_t left = 0; left < width; left += tileWidth_) {
                if (TIFFReadTile(tiff_, buffer_.get(), uint32_t(left), uint32_t(top), 0, 0) < 0)
                    return TK_FAILURE;
                const uint32_t columns = uint32_t(std::min<uint64_t>(tileWidth_, width - left));
                for (uint32_t r = 0; r < rows; ++r)
                    convertTiffRun(plan_.samples, buffer_.get() + size_t(r) * rowBytes_,
                                   displayRow(uint32_t(top) + r), uint32_t(left), columns);
            }
        }
        return TK_SUCCESS;
    }

    // libtiff's RGBA reader gives packed pixels (red in the low byte) with
    // alpha premultiplied; the bitmap holds straight alpha.
    int decodeGeneral() {
        auto *raster = reinterpret_cast<uint32_t *>(sink_->pixels());
        const int read = TIFFReadRGBAImageOriented(
            tiff_, uint32_t(plan_.width), uint32_t(plan_.height), raster, ORIENTATION_TOPLEFT, 1);
        const bool rgbOrder = plan_.samples.rgbOrder;
        for (int32_t y = 0; y < plan_.height; ++y) {
            uint8_t *p = sink_->row(y);
            for (int32_t x = 0; x < plan_.width; ++x, p += 4) {
                uint32_t packed;
                std::memcpy(&packed, p, 4);
                uint32_t red = packed & 0xFF, green = (packed >> 8) & 0xFF,
                         blue = (packed >> 16) & 0xFF;
                const uint32_t alpha = packed >> 24;
                if (alpha < 255) {
                    auto undo = [alpha](uint32_t c) {
                        return alpha == 0 ? 0u : std::min(255u, (c * 255 + alpha / 2) / alpha);
                    };
                    red = undo(red), green = undo(green), blue = undo(blue);
                }
                p[0] = uint8_t(rgbOrder ? red : blue);
                p[1] = uint8_t(green);
                p[2] = uint8_t(rgbOrder ? blue : red);
                p[3] = uint8_t(alpha);
            }
        }
        return read ? TK_SUCCESS : TK_FAILURE;
    }

    TIFF *tiff_;
    const TiffPlan &plan_;
    BitmapSink *sink_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t tileWidth_ = 0, tileHeight_ = 0;
    size_t rowBytes_ = 0;  // of a tile row
};

// Opens the bytes and plans the first page.
class TiffFile {
public:
    explicit TiffFile(ByteSpan bytes) : memory_{bytes} {}

    int open(int32_t requestedOrder) {
        tiff_ = openTiffMemory(memory_);
        if (!tiff_) return failureStatus();
        const int status = planFor(tiff_.get(), requestedOrder, &plan_);
        return status == TK_SUCCESS ? status : failureStatus();
    }

    // What a failure means: a file that ends before the data it points at
    // is still being written, or was cut; anything else is corrupt.
    int failureStatus() const {
        if (tiffDirectoryTruncated(memory_.bytes)) return TK_ERR_INCOMPLETE;
        if (tiff_ && tiffStripsTruncated(tiff_.get(), memory_.bytes.size)) return TK_ERR_INCOMPLETE;
        return TK_ERR_FILE_FORMAT;
    }

    TIFF *tiff() const { return tiff_.get(); }
    const TiffPlan &plan() const { return plan_; }

private:
    TiffMemory memory_;
    TiffHandle tiff_;
    TiffPlan plan_;
};

bool sniff(ByteSpan bytes) {
    if (bytes.size < 4) return false;
    const uint8_t *b = bytes.data;
    // Classic (42) and big (43) TIFF, in either byte order.
    if (b[0] == 'I' && b[1] == 'I') return (b[2] == 42 || b[2] == 43) && b[3] == 0;
    if (b[0] == 'M' && b[1] == 'M') return b[2] == 0 && (b[3] == 42 || b[3] == 43);
    return false;
}

int readInfo(ByteSpan bytes, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniff(bytes)) return TK_ERR_FILE_FORMAT;
    TiffFile file(bytes);
    if (int status = file.open(request.order); status != TK_SUCCESS) return status;
    describe(file.tiff(), file.plan(), request.countFrames, info);
    return TK_SUCCESS;
}

int load(ByteSpan bytes, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info || !sniff(bytes)) return TK_ERR_FILE_FORMAT;
    TiffFile file(bytes);
    if (int status = file.open(request.order); status != TK_SUCCESS) return status;
    const TiffPlan &plan = file.plan();
    describe(file.tiff(), plan, request.countFrames, info);

    // Sizes first, then the buffers, then the picture.
    if (int status = checkDimensions(plan.width, plan.height, plan.bitsPerPixel());
        status != TK_SUCCESS)
        return status;
    TiffDecoder decoder(file.tiff(), plan);
    if (int status = decoder.prepare(); status != TK_SUCCESS) return status;
    const RGBQUAD *palette = plan.palette.empty() ? nullptr : plan.palette.data();
    if (int status = sink.allocate(plan.width, plan.height, plan.bitsPerPixel(), plan.order(),
                                   palette, uint32_t(plan.palette.size()));
        status != TK_SUCCESS)
        return status;
    const int status = decoder.decode(sink);
    return status == TK_FAILURE ? file.failureStatus() : status;
}

}  // namespace

const Codec kTiffCodec = {TK_FMT_TIFF, "TIFF", sniff, readInfo, load, nullptr, nullptr, true};

}  // namespace tk
