// TIFF reader over libtiff: the first page of every layout libtiff decodes.
//
// The usual layouts (gray, palette, RGB and CMYK in 1 to 16-bit unsigned
// samples, chunky, top row or bottom row first) are read row by row (strips)
// or tile by tile into the bitmap at the file's own depth: 16-bit samples
// stay 16-bit (48/64-bit colour, 16-bit gray). Floating-point gray and RGB
// samples of 16, 32 or 64 bits, chunky or in planes, are mapped to 8 bits
// from the range the file declares (else 0 to 1). Everything else (separate
// colour planes of integers, other orientations, unusual sample widths or
// colour spaces) goes through libtiff's general RGBA reader, a strip or a row
// of tiles at a time, into 24-bit colour, or 32-bit when there is alpha.
//
// Fax pages that libtiff decodes with complaints (a strip whose codes end
// early, missing end-of-line codes) keep the rows libtiff decoded; libtiff
// makes the rest of each such row, and the rows after it, white.
//
// A load wanted much smaller than the page reads the rows of a page of 8 or
// 16-bit gray or colour samples, stored top row first, in strips or tiles,
// into a box reduction as they are decoded (row_box_reduction.h), so the
// full-size page is never held, only a row of tiles; pages stored bottom
// row first and the other layouts are decoded whole.
#include "file/codecs/tiff_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/exif_payload.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/icc_payload.h"
#include "file/codecs/row_box_reduction.h"
#include "file/codecs/signatures.h"
#include "file/codecs/tiff_float.h"
#include "file/codecs/tiff_frames.h"
#include "file/codecs/tiff_samples.h"
#include "file/codecs/tiff_source.h"
#include "file/codecs/tiff_writer.h"
#include "kernel/bitmap_store.h"
#include "picture_limits.h"

namespace tk {

namespace {

// A tile of a legitimate file is a small part of its picture; a tile buffer
// is refused beyond this.
constexpr uint64_t kMaxTileBytes = uint64_t(256) << 20;
// A row of the widest picture with four 16-bit samples per pixel takes half
// a megabyte; a row buffer beyond this only comes from an absurd sample
// count.
constexpr uint64_t kMaxRowBytes = uint64_t(64) << 20;
// libtiff's directory, codec state and tables, apart from its strip buffers.
constexpr uint64_t kFixedWorkingMemory = uint64_t(1) << 20;
// libtiff reads the compressed data of a strip this many scanlines ahead
// when it is read row by row.
constexpr uint64_t kReadAheadRows = 16;

// An information read counts pages up to the most a frame list holds.
constexpr uint32_t kMaxCountedPages = PictureLimits::maxFrameListFrames;

enum class TiffRoute {
    Direct,   // rows or tiles converted by convertTiffRun
    Float,    // floating-point rows or tiles converted by convertTiffFloatRun
    General,  // libtiff's RGBA reader, 24 or 32-bit output
};

struct TiffPlan {
    TiffRoute route = TiffRoute::Direct;
    int32_t width = 0;
    int32_t height = 0;
    bool bottomUp = false;  // rows stored bottom row first
    bool alpha = false;
    bool planes = false;  // samples stored in separate planes
    bool fax = false;     // CCITT coding, which libtiff decodes past its errors
    TiffSampleLayout samples;
    TiffFloatLayout floats;
    std::vector<RGBQUAD> palette;

    int32_t bitsPerPixel() const {
        switch (route) {
            case TiffRoute::General:
                return alpha ? 32 : 24;
            case TiffRoute::Float:
                return floats.bitsPerPixel();
            default:
                return samples.bitsPerPixel();
        }
    }
    int32_t order() const {
        if (route == TiffRoute::Direct && samples.pixels == TiffPixels::Gray) return TK_ORDER_GRAY;
        if (route == TiffRoute::Float && floats.bitsPerPixel() == 8) return TK_ORDER_GRAY;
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
bool isFaxCoding(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Plans a page of floating-point samples: gray or RGB, with or without
// alpha, chunky or planar, top row or bottom row first. Returns a status.
int planFloat(TIFF *tiff, uint16_t bitsPerSample, uint16_t samplesPerPixel, uint16_t photometric,
              uint16_t orientation, bool firstExtraIsAlpha, bool associatedAlpha, TiffPlan *plan) {
    TiffFloatLayout &floats = plan->floats;
    if (bitsPerSample != 16 && bitsPerSample != 32 && bitsPerSample != 64)
        return TK_ERR_FILE_FORMAT;
    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
        return TK_ERR_FILE_FORMAT;
    if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
        samplesPerPixel >= 1)
        floats.colourSamples = 1;
    else if (photometric == PHOTOMETRIC_RGB && samplesPerPixel >= 3)
        floats.colourSamples = 3;
    else
        return TK_ERR_FILE_FORMAT;
    floats.bitsPerSample = bitsPerSample;
    floats.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    floats.rgbOrder = plan->samples.rgbOrder;
    if (firstExtraIsAlpha && samplesPerPixel > floats.colourSamples) {
        floats.alphaSample = floats.colourSamples;
        floats.premultiplied = associatedAlpha;
    }
    double low = 0, high = 0;
    const bool hasLow = TIFFGetField(tiff, TIFFTAG_SMINSAMPLEVALUE, &low) == 1;
    const bool hasHigh = TIFFGetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, &high) == 1;
    if (hasLow && hasHigh && std::isfinite(low) && std::isfinite(high) && high > low) {
        floats.low = low;
        floats.high = high;
    }
    plan->route = TiffRoute::Float;
    plan->alpha = floats.alphaSample >= 0;
    plan->bottomUp = orientation == ORIENTATION_BOTLEFT;
    return TK_SUCCESS;
}

// Decides how the current directory is read. Returns a status:
// TK_ERR_FILE_CORRUPT for impossible values, TK_ERR_FILE_FORMAT for layouts
// libtiff itself does not decode.
int planFor(TIFF *tiff, int32_t requestedOrder, TiffPlan *plan) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
        return TK_ERR_FILE_CORRUPT;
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
    const bool associatedAlpha = firstExtraIsAlpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    plan->planes = planar == PLANARCONFIG_SEPARATE && samplesPerPixel > 1;
    plan->fax = isFaxCoding(compression);

    // libtiff turns JPEG-compressed YCbCr into RGB itself when asked.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        photometric = PHOTOMETRIC_RGB;

    TiffSampleLayout &samples = plan->samples;
    samples.bitsPerSample = bitsPerSample;
    samples.samplesPerPixel = samplesPerPixel;
    samples.rgbOrder = requestedOrder == TK_ORDER_RGB;
    samples.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;

    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return planFloat(tiff, bitsPerSample, samplesPerPixel, photometric, orientation,
                         firstExtraIsAlpha, associatedAlpha, plan);

    const bool plainLayout =
        (sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID) && !plan->planes &&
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
            samples.premultiplied = associatedAlpha;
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

void describe(TIFF *tiff, const TiffPlan &plan, ImageInfo *info) {
    info->format = TK_FMT_TIFF;
    info->width = plan.width;
    info->height = plan.height;
    info->bitsPerPixel = plan.bitsPerPixel();
    info->order = plan.order();
    info->flags = plan.alpha ? uint32_t(TK_INFO_ALPHA) : 0u;
    info->frameCount = 1;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    info->xResolution = dotsPerInch(tiff, TIFFTAG_XRESOLUTION, unit);
    info->yResolution = dotsPerInch(tiff, TIFFTAG_YRESOLUTION, unit);
    info->compression = compressionName(tiff);
}

// The largest strip or tile of the page as stored: libtiff reads a piece
// whole before it decodes it. Never more than the file holds.
uint64_t largestPieceBytes(TIFF *tiff, uint64_t fileSize) {
    const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < pieces && largest < fileSize; ++i)
        largest = std::max<uint64_t>(largest, TIFFGetStrileByteCount(tiff, i));
    return std::min(largest, fileSize);
}

bool storedBottomUp(uint16_t orientation) {
    return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
           orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

struct RgbaImageEnder {
    void operator()(TIFFRGBAImage *image) const { TIFFRGBAImageEnd(image); }
};

class TiffDecoder {
public:
    TiffDecoder(TIFF *tiff, const TiffPlan &plan, uint64_t fileSize)
        : tiff_(tiff), plan_(plan), fileSize_(fileSize) {}

    // Checks the row or tile layout, counts the memory libtiff and this
    // reader work in against the load's budget (before any of it exists),
    // and takes the buffer one row, tile or band is decoded into. Returns a
    // status.
    int prepare(BitmapSink &sink) {
        const bool tiled = TIFFIsTiled(tiff_);
        uint64_t rowBytes = 0;  // of a row in the buffer
        if (tiled) {
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight_);
            const tmsize_t tileBytes = TIFFTileSize(tiff_);
            const tmsize_t tileRowBytes = TIFFTileRowSize(tiff_);
            if (tileWidth_ == 0 || tileHeight_ == 0 || tileBytes <= 0 || tileRowBytes <= 0)
                return TK_ERR_FILE_CORRUPT;
            // Rows are taken out of a tile only on the direct route. The
            // general reader takes whole tiles, whose YCbCr samples may be
            // stored subsampled (old-style JPEG): smaller than a tile of
            // whole rows, and libtiff's row size does not tell them.
            if (plan_.route != TiffRoute::General &&
                uint64_t(tileBytes) / uint64_t(tileRowBytes) < tileHeight_)
                return TK_ERR_FILE_CORRUPT;
            if (uint64_t(tileBytes) > kMaxTileBytes) return TK_ERR_NO_MEMORY;
            pieceBytes_ = uint64_t(tileBytes);
            rowBytes = uint64_t(tileRowBytes);
            rowBytes_ = size_t(tileRowBytes);
        } else {
            const tmsize_t lineBytes = TIFFScanlineSize(tiff_);
            if (lineBytes <= 0) return TK_ERR_FILE_CORRUPT;
            if (uint64_t(lineBytes) > kMaxRowBytes) return TK_ERR_NO_MEMORY;
            uint32_t rowsPerStrip = 0;
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            rowsPerStrip_ = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(plan_.height));
            const tmsize_t stripBytes = TIFFStripSize(tiff_);
            pieceBytes_ = stripBytes > 0 ? uint64_t(stripBytes) : 0;
            rowBytes = uint64_t(lineBytes);
        }

        uint64_t working = kFixedWorkingMemory, bufferBytes = 0;
        if (plan_.route == TiffRoute::General) {
            // A strip, or a row of tiles, at a time: libtiff's decoded piece
            // (one per plane), the stored piece, and the band of RGBA pixels
            // made from them.
            band_ = tiled ? std::min<uint32_t>(tileHeight_, uint32_t(plan_.height)) : rowsPerStrip_;
            bufferBytes = uint64_t(plan_.width) * band_ * 4;
            const uint64_t planes =
                plan_.planes ? std::min<uint16_t>(plan_.samples.samplesPerPixel, 4) : 1;
            working += pieceBytes_ * planes + largestPieceBytes(tiff_, fileSize_);
        } else {
            const uint64_t columns = tiled ? tileWidth_ : uint64_t(plan_.width);
            if (rowBytes < sourceBytes(columns)) return TK_ERR_FILE_CORRUPT;
            if (tiled) {
                bufferBytes = pieceBytes_;
                working += largestPieceBytes(tiff_, fileSize_);
            } else {
                bufferBytes = rowBytes;
                working += kReadAheadRows * rowBytes;
            }
        }
        if (int status = sink.setWorkingMemory(working + bufferBytes); status != TK_SUCCESS)
            return status;
        if (int status = sink.checkPicture(plan_.width, plan_.height, plan_.bitsPerPixel());
            status != TK_SUCCESS)
            return status;
        if (plan_.route == TiffRoute::General)
            raster_.reset(new (std::nothrow) uint32_t[size_t(bufferBytes / 4)]);
        else
            buffer_.reset(new (std::nothrow) uint8_t[size_t(bufferBytes)]);
        return buffer_ || raster_ ? TK_SUCCESS : TK_ERR_NO_MEMORY;
    }

    // Returns TK_SUCCESS, or TK_FAILURE when libtiff could not read a part
    // (the rows before it are kept).
    int decode(BitmapSink &sink) {
        sink_ = &sink;
        if (plan_.route == TiffRoute::General) return decodeBands();
        const int status = TIFFIsTiled(tiff_) ? decodeTiles() : decodeRows();
        if (status == TK_SUCCESS && plan_.route == TiffRoute::Float)
            for (int32_t y = 0; y < plan_.height; ++y)
                finishTiffFloatRow(plan_.floats, sink.row(y), uint32_t(plan_.width));
        return status;
    }

private:
    uint8_t *displayRow(uint32_t fileRow) const {
        return sink_->row(plan_.bottomUp ? plan_.height - 1 - int32_t(fileRow) : int32_t(fileRow));
    }

    // Bytes of `count` pixels of one plane (all samples when chunky).
    uint64_t sourceBytes(uint64_t count) const {
        if (plan_.route == TiffRoute::Direct) return plan_.samples.sourceBytes(count);
        const uint64_t samples = plan_.planes ? 1 : plan_.samples.samplesPerPixel;
        return count * samples * (plan_.floats.bitsPerSample / 8);
    }

    // The planes read: one when chunky; of planar floating-point samples,
    // the planes the bitmap holds.
    uint16_t planeCount() const {
        if (!plan_.planes) return 1;
        const TiffFloatLayout &f = plan_.floats;
        return uint16_t(std::max(f.colourSamples, f.alphaSample + 1));
    }

    void convertRun(uint16_t plane, const uint8_t *source, uint8_t *row, uint32_t x,
                    uint32_t count) const {
        if (plan_.route == TiffRoute::Direct) {
            convertTiffRun(plan_.samples, source, row, x, count);
            return;
        }
        const uint32_t samples = plan_.planes ? 1 : plan_.samples.samplesPerPixel;
        convertTiffFloatRun(plan_.floats, source, samples, plan_.planes ? plane : 0, row, x, count);
    }

    // A fax page that libtiff decodes with complaints keeps what libtiff
    // made of it, unless its data lies past the end of the file, which is
    // still being written.
    bool tolerated() {
        if (!plan_.fax) return false;
        if (truncated_ < 0) truncated_ = tiffStripsTruncated(tiff_, fileSize_) ? 1 : 0;
        return truncated_ == 0;
    }

    // White, as a fax decoder writes it, in the buffer before each read, so
    // that what libtiff leaves unwritten shows white.
    void clearForFax(size_t bytes) {
        if (plan_.fax) std::memset(buffer_.get(), plan_.samples.minIsWhite ? 0x00 : 0xFF, bytes);
    }

    int decodeRows() {
        const uint32_t width = uint32_t(plan_.width);
        const size_t lineBytes = size_t(TIFFScanlineSize(tiff_));
        for (uint16_t plane = 0; plane < planeCount(); ++plane)
            for (uint32_t y = 0; y < uint32_t(plan_.height); ++y) {
                clearForFax(lineBytes);
                if (TIFFReadScanline(tiff_, buffer_.get(), y, plane) < 0 && !tolerated())
                    return TK_FAILURE;
                convertRun(plane, buffer_.get(), displayRow(y), 0, width);
            }
        return TK_SUCCESS;
    }

    int decodeTiles() {
        const uint64_t width = uint64_t(plan_.width), height = uint64_t(plan_.height);
        for (uint16_t plane = 0; plane < planeCount(); ++plane)
            for (uint64_t top = 0; top < height; top += tileHeight_) {
                const uint32_t rows = uint32_t(std::min<uint64_t>(tileHeight_, height - top));
                for (uint64_t left = 0; left < width; left += tileWidth_) {
                    clearForFax(size_t(pieceBytes_));
                    if (TIFFReadTile(tiff_, buffer_.get(), uint32_t(left), uint32_t(top), 0,
                                     plane) < 0 &&
                        !tolerated())
                        return TK_FAILURE;
                    const uint32_t columns = uint32_t(std::min<uint64_t>(tileWidth_, width - left));
                    for (uint32_t r = 0; r < rows; ++r)
                        convertRun(plane, buffer_.get() + size_t(r) * rowBytes_,
                                   displayRow(uint32_t(top) + r), uint32_t(left), columns);
                }
            }
        return TK_SUCCESS;
    }

    // libtiff's RGBA reader gives a band of packed pixels (red in the low
    // byte) with alpha premultiplied; the bitmap holds straight alpha, or no
    // alpha at all.
    int decodeBands() {
        TIFFRGBAImage image{};
        char message[1024];
        if (!TIFFRGBAImageBegin(&image, tiff_, 1, message)) return TK_FAILURE;
        std::unique_ptr<TIFFRGBAImage, RgbaImageEnder> ender(&image);
        image.req_orientation = ORIENTATION_TOPLEFT;
        const bool fromBottom = storedBottomUp(image.orientation);
        const uint32_t width = uint32_t(plan_.width), height = uint32_t(plan_.height);
        for (uint32_t top = 0; top < height; top += band_) {
            const uint32_t rows = std::min(band_, height - top);
            image.row_offset = int(top);
            image.col_offset = 0;
            const int read = TIFFRGBAImageGet(&image, raster_.get(), width, rows);
            // Within the band libtiff puts the rows as displayed; a file
            // stored bottom row first fills the picture from the bottom.
            const uint32_t first = fromBottom ? height - top - rows : top;
            for (uint32_t i = 0; i < rows; ++i)
                putRgbaRow(raster_.get() + size_t(i) * width, sink_->row(int32_t(first + i)));
            if (!read) return TK_FAILURE;
        }
        return TK_SUCCESS;
    }

    void putRgbaRow(const uint32_t *packed, uint8_t *out) const {
        const bool rgbOrder = plan_.samples.rgbOrder;
        const size_t step = plan_.alpha ? 4 : 3;
        for (int32_t x = 0; x < plan_.width; ++x, out += step) {
            const uint32_t pixel = packed[x];
            uint32_t red = pixel & 0xFF, green = (pixel >> 8) & 0xFF, blue = (pixel >> 16) & 0xFF;
            const uint32_t alpha = pixel >> 24;
            if (plan_.alpha && alpha < 255) {
                auto undo = [alpha](uint32_t c) {
                    return alpha == 0 ? 0u : std::min(255u, (c * 255 + alpha / 2) / alpha);
                };
                red = undo(red), green = undo(green), blue = undo(blue);
            }
            out[0] = uint8_t(rgbOrder ? red : blue);
            out[1] = uint8_t(green);
            out[2] = uint8_t(rgbOrder ? blue : red);
            if (plan_.alpha) out[3] = uint8_t(alpha);
        }
    }

    TIFF *tiff_;
    const TiffPlan &plan_;
    uint64_t fileSize_;
    BitmapSink *sink_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<uint32_t[]> raster_;
    uint32_t tileWidth_ = 0, tileHeight_ = 0;
    uint32_t rowsPerStrip_ = 0;
    uint32_t band_ = 0;        // rows the general reader reads at a time
    uint64_t pieceBytes_ = 0;  // a decoded strip or tile
    size_t rowBytes_ = 0;      // of a tile row
    int truncated_ = -1;       // strips past the end of the file: -1 not yet known
};

// Opens the bytes and plans the first page.
class TiffFile {
public:
    explicit TiffFile(Source &source) : input_(source) {}

    int open(int32_t requestedOrder) {
        tiff_ = openTiffSource(input_);
        if (!tiff_) return failureStatus();
        const int status = planFor(tiff_.get(), requestedOrder, &plan_);
        if (status == TK_SUCCESS) return status;
        return tiffDirectoryTruncated(*input_.source) ? TK_ERR_INCOMPLETE : status;
    }

    // Opens the first directory only: the file is known to be a TIFF
    // structure libtiff reads.
    bool openStructure() {
        tiff_ = openTiffSource(input_);
        return tiff_ != nullptr;
    }

    // What a failure to read means: a file that ends before the data it
    // points at is still being written, or was cut; anything else is
    // damaged.
    int failureStatus() const {
        if (input_.source->error() != TK_SUCCESS) return input_.source->error();
        if (tiffDirectoryTruncated(*input_.source)) return TK_ERR_INCOMPLETE;
        if (tiff_ && tiffStripsTruncated(tiff_.get(), input_.size)) return TK_ERR_INCOMPLETE;
        return TK_ERR_FILE_CORRUPT;
    }

    TIFF *tiff() const { return tiff_.get(); }
    const TiffPlan &plan() const { return plan_; }
    uint64_t size() const { return input_.size; }

private:
    TiffInput input_;
    TiffHandle tiff_;
    TiffPlan plan_;
};

// Files are told by the first bytes the registry knows them by.
constexpr auto sniff = &startsLikeTiff;

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniff(source.prefix(4))) return TK_ERR_FILE_FORMAT;
    TiffFile file(source);
    if (int status = file.open(request.order); status != TK_SUCCESS) return status;
    describe(file.tiff(), file.plan(), info);
    if (request.countFrames) info->frameCount = countTiffPages(source, kMaxCountedPages);
    return TK_SUCCESS;
}

// Decodes the page the file's current directory describes, as planned.
// Sizes first, then the buffers, then the picture.
int decodePlanned(TIFF *tiff, const TiffPlan &plan, uint64_t fileSize, BitmapSink &sink) {
    if (int status = sink.checkPicture(plan.width, plan.height, plan.bitsPerPixel());
        status != TK_SUCCESS)
        return status;
    TiffDecoder decoder(tiff, plan, fileSize);
    if (int status = decoder.prepare(sink); status != TK_SUCCESS) return status;
    const RGBQUAD *palette = plan.palette.empty() ? nullptr : plan.palette.data();
    if (int status = sink.allocate(plan.width, plan.height, plan.bitsPerPixel(), plan.order(),
                                   palette, uint32_t(plan.palette.size()));
        status != TK_SUCCESS)
        return status;
    return decoder.decode(sink);
}

// The samples per pixel of a page whose rows a box reduction can take as
// libtiff decodes them (gray or colour of 8 or 16 bits, top row first, in
// strips or tiles), else 0.
int32_t reducibleChannels(const TiffPlan &plan) {
    if (plan.route != TiffRoute::Direct || plan.bottomUp || plan.fax) return 0;
    const TiffSampleLayout &samples = plan.samples;
    if (samples.bitsPerSample != 8 && samples.bitsPerSample != 16) return 0;
    if (samples.pixels == TiffPixels::Gray) return 1;
    if (samples.pixels == TiffPixels::Colour) return plan.alpha ? 4 : 3;
    return 0;
}

// Where the rows of a page come from on the reduced road: a scanline at a
// time from strips, or a row of tiles at a time, each row converted into
// the bitmap's layout in a band of rows that many high.
class ReducedRows {
public:
    ReducedRows(TIFF *tiff, const TiffPlan &plan) : tiff_(tiff), plan_(plan) {}

    // Checks the layout and tells the bytes the rows and libtiff's buffers
    // take. Returns a status.
    int prepare(uint64_t fileSize, uint64_t *working) {
        const uint64_t width = uint64_t(plan_.width);
        rowBytes_ = size_t(width) * size_t(plan_.bitsPerPixel() / 8);
        if (TIFFIsTiled(tiff_)) {
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight_);
            const tmsize_t tileBytes = TIFFTileSize(tiff_);
            const tmsize_t tileRowBytes = TIFFTileRowSize(tiff_);
            if (tileWidth_ == 0 || tileHeight_ == 0 || tileBytes <= 0 || tileRowBytes <= 0 ||
                uint64_t(tileBytes) / uint64_t(tileRowBytes) < tileHeight_ ||
                uint64_t(tileRowBytes) < plan_.samples.sourceBytes(tileWidth_))
                return TK_ERR_FILE_CORRUPT;
            if (uint64_t(tileBytes) > kMaxTileBytes) return TK_ERR_NO_MEMORY;
            band_ = std::min<uint32_t>(tileHeight_, uint32_t(plan_.height));
            pieceBytes_ = size_t(tileBytes);
            pieceRowBytes_ = size_t(tileRowBytes);
            *working = kFixedWorkingMemory + largestPieceBytes(tiff_, fileSize) + pieceBytes_;
        } else {
            const tmsize_t lineBytes = TIFFScanlineSize(tiff_);
            if (lineBytes <= 0) return TK_ERR_FILE_CORRUPT;
            if (uint64_t(lineBytes) > kMaxRowBytes) return TK_ERR_NO_MEMORY;
            if (uint64_t(lineBytes) < plan_.samples.sourceBytes(width)) return TK_ERR_FILE_CORRUPT;
            band_ = 1;
            pieceBytes_ = size_t(lineBytes);
            *working = kFixedWorkingMemory + (kReadAheadRows + 1) * uint64_t(lineBytes);
        }
        if (uint64_t(rowBytes_) * band_ > kMaxTileBytes) return TK_ERR_NO_MEMORY;
        *working += uint64_t(rowBytes_) * band_;
        return TK_SUCCESS;
    }

    // Decodes every row, top first, handing each to take(y, row).
    // TK_FAILURE when libtiff could not read a piece (the rows before it
    // have been handed over).
    template <class Take>
    int decode(Take &&take) {
        std::vector<uint8_t> piece(pieceBytes_), rows(rowBytes_ * band_);
        const uint32_t width = uint32_t(plan_.width), height = uint32_t(plan_.height);
        for (uint32_t top = 0; top < height; top += band_) {
            const uint32_t count = std::min(band_, height - top);
            if (tileHeight_ == 0) {
                if (TIFFReadScanline(tiff_, piece.data(), top, 0) < 0) return TK_FAILURE;
                convertTiffRun(plan_.samples, piece.data(), rows.data(), 0, width);
            } else {
                for (uint32_t left = 0; left < width; left += tileWidth_) {
                    if (TIFFReadTile(tiff_, piece.data(), left, top, 0, 0) < 0) return TK_FAILURE;
                    const uint32_t columns = std::min(tileWidth_, width - left);
                    for (uint32_t r = 0; r < count; ++r)
                        convertTiffRun(plan_.samples, piece.data() + size_t(r) * pieceRowBytes_,
                                       rows.data() + size_t(r) * rowBytes_, left, columns);
                }
            }
            for (uint32_t r = 0; r < count; ++r)
                take(int32_t(top + r), rows.data() + size_t(r) * rowBytes_);
        }
        return TK_SUCCESS;
    }

private:
    TIFF *tiff_;
    const TiffPlan &plan_;
    uint32_t tileWidth_ = 0, tileHeight_ = 0;  // 0: strips
    uint32_t band_ = 1;                        // rows converted at a time
    size_t rowBytes_ = 0;                      // of a converted row
    size_t pieceBytes_ = 0;                    // a scanline or a tile as libtiff decodes it
    size_t pieceRowBytes_ = 0;                 // of a tile row
};

// Decodes the page into a box reduction by `factor` that fills the sink:
// a scanline or a row of tiles is held at a time, beside libtiff's
// buffers. TK_FAILURE when libtiff could not read a piece (the reduced rows
// before it are kept).
int decodeReduced(TIFF *tiff, const TiffPlan &plan, uint64_t fileSize, int32_t factor,
                  BitmapSink &sink) {
    const int32_t width = plan.width, height = plan.height, depth = plan.bitsPerPixel();
    if (int limits = checkDimensions(width, height, depth); limits != TK_SUCCESS) return limits;
    const int32_t channels = reducibleChannels(plan);
    ReducedRows rows(tiff, plan);
    uint64_t working = 0;
    if (int status = rows.prepare(fileSize, &working); status != TK_SUCCESS) return status;
    working += RowBoxReduction::workingBytes(width, channels, factor);
    const int32_t outWidth = reducedSide(width, factor), outHeight = reducedSide(height, factor);
    int status = sink.checkPicture(outWidth, outHeight, depth);
    if (status == TK_SUCCESS) status = sink.setWorkingMemory(working);
    if (status == TK_SUCCESS) status = sink.allocate(outWidth, outHeight, depth, plan.order());
    if (status != TK_SUCCESS) return status;
    RowBoxReduction reduction(sink, width, height, channels, plan.samples.bitsPerSample == 16,
                              factor, plan.alpha);
    return rows.decode([&](int32_t y, const uint8_t *row) { reduction.addRow(y, row); });
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info || !sniff(source.prefix(4))) return TK_ERR_FILE_FORMAT;
    TiffFile file(source);
    if (int status = file.open(request.order); status != TK_SUCCESS) return status;
    const TiffPlan &plan = file.plan();
    describe(file.tiff(), plan, info);
    if (request.countFrames) info->frameCount = countTiffPages(source, kMaxCountedPages);
    const int32_t factor = boxReductionFactor(plan.width, plan.height, request);
    const int status = factor > 1 && reducibleChannels(plan)
                           ? decodeReduced(file.tiff(), plan, file.size(), factor, sink)
                           : decodePlanned(file.tiff(), plan, file.size(), sink);
    return status == TK_FAILURE ? file.failureStatus() : status;
}

// The file is itself a TIFF structure, Exif's own: once libtiff has read its
// header and first directory, its first bytes are the block, as far as the
// parser takes them (its directories may lie anywhere; those within them
// are read).
int readExif(Source &source, std::vector<uint8_t> *exif) {
    if (!exif) return TK_ERR_INVALID_PARAM;
    exif->clear();
    if (!sniff(source.prefix(4))) return TK_ERR_FILE_FORMAT;
    TiffFile file(source);
    if (!file.openStructure()) return TK_SUCCESS;
    std::vector<uint8_t> first(
        static_cast<size_t>(std::min<uint64_t>(file.size(), kMaxExifTiffBytes)));
    first.resize(source.readAt(0, first.data(), first.size()));
    takeExifBlock(first.data(), first.size(), ExifFit::FirstBytes, exif);
    return TK_SUCCESS;
}

// The profile tag of the first page's directory.
int readIccProfile(Source &source, std::vector<uint8_t> *profile) {
    if (!profile) return TK_ERR_INVALID_PARAM;
    profile->clear();
    if (!sniff(source.prefix(4))) return TK_ERR_FILE_FORMAT;
    TiffFile file(source);
    if (!file.openStructure()) return TK_SUCCESS;
    uint32_t size = 0;
    const void *data = nullptr;
    if (TIFFGetField(file.tiff(), TIFFTAG_ICCPROFILE, &size, &data) == 1)
        takeIccProfile(static_cast<const uint8_t *>(data), size, profile);
    return TK_SUCCESS;
}

}  // namespace

int decodeTiffPage(TIFF *tiff, uint64_t fileSize, int32_t order, BitmapSink &sink) {
    TiffPlan plan;
    if (int status = planFor(tiff, order, &plan); status != TK_SUCCESS) return status;
    const int status = decodePlanned(tiff, plan, fileSize, sink);
    if (status != TK_FAILURE) return status;
    return tiffStripsTruncated(tiff, fileSize) ? TK_ERR_INCOMPLETE : TK_ERR_FILE_CORRUPT;
}

// The load applies the flips of an orientation (libtiff's picture reader
// does so for every one of them, and the planned reads for rows stored
// bottom first), but never swaps the sides: what is left is the identity
// for 1 to 4, and for 5 to 8 the transposition that, after those flips,
// completes the orientation.
static int32_t orientationLeft(int32_t declared) {
    constexpr int32_t kLeft[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
    return declared >= 1 && declared <= 8 ? kLeft[declared] : 1;
}

const Codec kTiffCodec = {
    .format = TK_FMT_TIFF,
    .readDepths = {1, 4, 8, 16, 24, 32, 48, 64},
    .writeDepths = {1, 4, 8, 16, 24, 32, 48, 64},
    .readInfo = readInfo,
    .load = load,
    .save = tiff::save,
    .readExif = readExif,
    .readIccProfile = readIccProfile,
    .loadFrames = tiff::loadFrames,
    .saveFrames = tiff::saveFrames,
    .orientationLeft = orientationLeft,
};

}  // namespace tk
