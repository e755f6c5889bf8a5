// GIF reader over giflib.
//
// A load gives the first frame as it appears on the logical screen: the
// frame placed at its offset and clipped to the screen, interlaced rows put
// in display order. Without transparency the picture is 8-bit with the
// frame's colour table, and the screen outside the frame shows the file's
// background colour. When the first frame declares a transparent index the
// picture is 32-bit with alpha: transparent pixels and the screen outside the
// frame are fully transparent.
//
// A load wanted much smaller than the screen averages the screen's rows by
// boxes as the frame's rows are decoded (row_box_reduction.h), in colour,
// with alpha where the frame has transparency, so the full-size screen is
// never held in colour: only an interlaced frame's indices are, since its
// rows come in passes.
#include "file/codecs/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/gif_frames.h"
#include "file/codecs/gif_input.h"
#include "file/codecs/gif_writer.h"
#include "file/codecs/row_box_reduction.h"
#include "file/codecs/signatures.h"
#include "kernel/bitmap_store.h"
#include "nearest_color.h"
#include "picture_limits.h"

namespace tk {

namespace {

// giflib's code tables and state while it decodes a frame.
constexpr uint64_t kDecoderMemory = uint64_t(64) << 10;

// The first frame's data was cut and the file's trailer put after the cut
// (a status of this file only: the load decodes the frame again from a
// mended view of the file).
constexpr int kDataCut = 2;  // no toolkit status is positive but success

constexpr int32_t kMaxCountedFrames = int32_t(PictureLimits::maxFrameListFrames);

using Rgb = RgbColor;

// The records of the file up to and including the first image descriptor.
class GifReader {
public:
    explicit GifReader(Source &source, GifSourceInput::Mend mend = {}) : input_{&source, 0, mend} {}

    int open() {
        int error = 0;
        gif_.reset(DGifOpen(&input_, readGifFromSource, &error));
        if (gif_) return TK_SUCCESS;
        return headerTruncated() ? TK_ERR_INCOMPLETE : statusOfGifError(error);
    }

    // Walks the records before the first image, keeping the transparent
    // index of its graphic control extension, and reads its descriptor.
    int readFirstImageDescriptor() {
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) return failure();
            if (type == TERMINATE_RECORD_TYPE) return TK_ERR_FILE_CORRUPT;  // no picture at all
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (!readGifImageDescriptor(gif_.get())) return failure();
                frame_ = gif_->Image;
                // giflib reads no further than it must: the frame's data
                // blocks start here.
                dataStart_ = input_.position;
                return describeCanvas();
            }
            if (type == EXTENSION_RECORD_TYPE) {
                if (int status = readExtension(true); status != TK_SUCCESS) return status;
            }
        }
    }

    // Decodes the first frame into the sink. Call after
    // readFirstImageDescriptor. kDataCut when the file's data was cut inside
    // the frame and its trailer put after the cut.
    int decodeFirstFrame(BitmapSink &sink, int32_t order);

    // Decodes the frame's rows into the picture the sink holds.
    int decodeRows(BitmapSink &sink, int32_t order);

    // Decodes the first frame into a box reduction by `factor` of the
    // screen, which fills the sink: 24-bit colour, or 32-bit with alpha
    // when the frame has a transparent index. Call after
    // readFirstImageDescriptor. kDataCut as decodeFirstFrame.
    int decodeReducedFrame(BitmapSink &sink, int32_t order, int32_t factor);

    // Decodes the frame's rows into the reduced picture the sink holds,
    // every row of the screen in turn; rows the data does not reach show
    // the background.
    int reduceRows(BitmapSink &sink, int32_t order, int32_t factor);

    // The view of the file in which the frame's data ends where it was cut
    // (after kDataCut).
    GifSourceInput::Mend mendOfCut() const { return mendOfCutData(input_, dataStart_); }

    // Counts the image descriptors after the first one without decoding
    // their pixels, up to the most frames a frame list holds. A file that
    // ends early is counted as far as it goes.
    int32_t countFrames() {
        // giflib frees the first frame's colour table with the next
        // descriptor.
        frame_.ColorMap = nullptr;
        int32_t count = 1;
        if (!firstImageDataRead_ && !skipImageData()) return count;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) return count;
            if (type == TERMINATE_RECORD_TYPE) return count;
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (!readGifImageDescriptor(gif_.get())) return count;
                if (++count == kMaxCountedFrames) return count;
                if (!skipImageData()) return count;
            } else if (type == EXTENSION_RECORD_TYPE) {
                if (readExtension(false) != TK_SUCCESS) return count;
            }
        }
    }

    void describe(const DecodeRequest &request, ImageInfo *info) const {
        info->format = TK_FMT_GIF;
        info->width = canvasWidth_;
        info->height = canvasHeight_;
        info->bitsPerPixel = hasTransparency() ? 32 : 8;
        info->order =
            hasTransparency() && request.order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR;
        info->frameCount = 1;
        info->flags = hasTransparency() ? uint32_t(TK_INFO_ALPHA) : 0u;
        if (backgroundDeclared()) {
            const Rgb bg = background();
            info->flags |= TK_INFO_BACKGROUND;
            info->background = RGB(bg.red, bg.green, bg.blue);
        }
        info->compression = "LZW";
    }

private:
    int failure() const { return statusOfGifError(gif_->Error); }

    // Decodes the frame's lines in the order the file stores them, handing
    // each visible one to take(frame row, line); the status of the frame's
    // data as decodeRows reports it.
    template <class Take>
    int decodeLines(Take &&take);

    int32_t reducedDepth() const { return hasTransparency() ? 32 : 24; }

    bool headerTruncated() const { return gifHeaderTruncated(input_); }

    // Reads one extension with its sub-blocks; the graphic control block of
    // the first frame gives its transparent index.
    int readExtension(bool noteControl) {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR) return failure();
        if (noteControl && code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control;
            // A control block of the wrong length says nothing we can use.
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex_ = control.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR) return failure();
        }
        return TK_SUCCESS;
    }

    bool skipImageData() { return skipGifImageData(gif_.get()); }

    int describeCanvas() {
        // A screen of no size takes the extent of the first frame.
        canvasWidth_ = gif_->SWidth > 0 ? gif_->SWidth : frame_.Left + frame_.Width;
        canvasHeight_ = gif_->SHeight > 0 ? gif_->SHeight : frame_.Top + frame_.Height;
        if (canvasWidth_ <= 0 || canvasHeight_ <= 0) return TK_ERR_FILE_CORRUPT;
        return TK_SUCCESS;
    }

    // What a defect in the frame's data means. When giflib stopped at the
    // end of the frame's data blocks, the data ended before the frame's last
    // pixel: a file that goes on to its trailer is complete, and the frame
    // is shown as far as its data goes, as viewers show it; a file that ends
    // before its trailer is still being written. A defect inside the data (a
    // code beyond the table) makes the file damaged.
    int statusOfDataDefect() const {
        uint64_t size = 0;
        if (!input_.source->size(&size)) return TK_ERR_FILE_READ;
        if (input_.position != endOfDataBlocks(size)) return TK_ERR_FILE_CORRUPT;
        return gifEndsWithTrailer(input_) ? TK_SUCCESS : TK_ERR_INCOMPLETE;
    }

    // What the data running out inside the frame's blocks means. A file
    // whose frame data was cut and its trailer put after it (giflib took the
    // trailer for a block's length) is complete as it stands: the frame is
    // shown as far as its data goes, as viewers show it. Without the trailer
    // the file is still being written.
    int statusOfCutData() const {
        uint64_t size = 0;
        if (!input_.source->size(&size)) return TK_ERR_FILE_READ;
        return input_.position == size && gifEndsWithTrailer(input_) ? kDataCut : TK_ERR_INCOMPLETE;
    }

    // Where the frame's chain of data blocks ends (past its empty block), in
    // a file of `size` bytes.
    uint64_t endOfDataBlocks(uint64_t size) const {
        uint64_t at = dataStart_;
        uint8_t length = 0;
        while (at < size && gifByteAt(input_, at, &length) && length != 0)
            at += uint64_t(length) + 1;
        return at < size ? at + 1 : size;
    }

    bool hasTransparency() const { return transparentIndex_ != NO_TRANSPARENT_COLOR; }

    // The background colour is an index into the global colour table.
    bool backgroundDeclared() const {
        const ColorMapObject *global = gif_->SColorMap;
        return global && gif_->SBackGroundColor >= 0 && gif_->SBackGroundColor < global->ColorCount;
    }
    Rgb background() const {
        if (!backgroundDeclared()) return Rgb{0, 0, 0};
        const GifColorType &c = gif_->SColorMap->Colors[gif_->SBackGroundColor];
        return Rgb{c.Red, c.Green, c.Blue};
    }

    // The frame's colours: its own table, else the global one, else a gray
    // ramp. Always 256 entries, so that any index reads inside it; entries
    // past the table are black.
    std::vector<Rgb> frameColours(uint32_t *count) const {
        std::vector<Rgb> colours(256, Rgb{0, 0, 0});
        const ColorMapObject *map = frame_.ColorMap ? frame_.ColorMap : gif_->SColorMap;
        if (map && map->Colors) {
            *count = uint32_t(std::clamp(map->ColorCount, 0, 256));
            for (uint32_t i = 0; i < *count; ++i) {
                const GifColorType &c = map->Colors[i];
                colours[i] = Rgb{c.Red, c.Green, c.Blue};
            }
        } else {
            *count = 256;
            for (uint32_t i = 0; i < 256; ++i) colours[i] = Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
        }
        return colours;
    }

    GifSourceInput input_;
    GifHandle gif_;
    GifImageDesc frame_{};
    int transparentIndex_ = NO_TRANSPARENT_COLOR;
    int32_t canvasWidth_ = 0;
    int32_t canvasHeight_ = 0;
    // giflib consumes the rest of a frame's data once its last pixel is
    // decoded; only a frame not read to its end must be skipped.
    bool firstImageDataRead_ = false;
    uint64_t dataStart_ = 0;  // offset of the first frame's data blocks
};

// The palette index that shows `colour`: an equal entry, else a new entry
// when the table has room, else the nearest entry.
uint8_t indexForColour(std::vector<Rgb> &colours, uint32_t *count, Rgb colour) {
    for (uint32_t i = 0; i < *count; ++i) {
        const Rgb &c = colours[i];
        if (c.red == colour.red && c.green == colour.green && c.blue == colour.blue)
            return uint8_t(i);
    }
    if (*count < 256) {
        colours[*count] = colour;
        return uint8_t((*count)++);
    }
    return uint8_t(NearestColorIndex(colours.data(), 256, colour));
}

int GifReader::decodeFirstFrame(BitmapSink &sink, int32_t order) {
    const int32_t bitsPerPixel = hasTransparency() ? 32 : 8;
    if (int status = sink.checkPicture(canvasWidth_, canvasHeight_, bitsPerPixel);
        status != TK_SUCCESS)
        return status;
    // Pixels of a frame are decoded even where the screen clips them, so the
    // frame itself is held to the picture limits too.
    if (uint64_t(frame_.Width) * uint64_t(frame_.Height) > Limits::maxPixels)
        return TK_ERR_NO_MEMORY;
    // One decoded line of the frame beside giflib's code tables.
    if (int status = sink.setWorkingMemory(kDecoderMemory + uint64_t(std::max(frame_.Width, 1)));
        status != TK_SUCCESS)
        return status;

    uint32_t colourCount = 0;
    std::vector<Rgb> colours = frameColours(&colourCount);
    // The screen starts as the background, which also shows where a file
    // that ends early leaves rows undecoded.
    uint8_t fillIndex = 0;
    if (!hasTransparency()) fillIndex = indexForColour(colours, &colourCount, background());

    int status;
    if (hasTransparency()) {
        status = sink.allocate(canvasWidth_, canvasHeight_, 32,
                               order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR);
    } else {
        std::vector<RGBQUAD> palette(colourCount);
        for (uint32_t i = 0; i < colourCount; ++i)
            palette[i] = RGBQUAD{colours[i].blue, colours[i].green, colours[i].red, 0};
        status = sink.allocate(canvasWidth_, canvasHeight_, 8, TK_ORDER_BGR, palette.data(),
                               colourCount);
    }
    if (status != TK_SUCCESS) return status;
    // The 32-bit picture starts fully transparent: the allocation is zeroed.
    if (!hasTransparency() && fillIndex != 0) {
        for (int32_t y = 0; y < canvasHeight_; ++y)
            std::memset(sink.row(y), fillIndex, size_t(canvasWidth_));
    }

    return decodeRows(sink, order);
}

template <class Take>
int GifReader::decodeLines(Take &&take) {
    if (frame_.Width <= 0 || frame_.Height <= 0) return TK_SUCCESS;  // nothing to draw
    std::vector<GifPixelType> line(size_t(std::max(frame_.Width, 1)));
    for (int32_t decoded = 0; decoded < frame_.Height; ++decoded) {
        if (DGifGetLine(gif_.get(), line.data(), frame_.Width) == GIF_ERROR) {
            // The mended data ends where the file's data was cut.
            if (input_.mended()) return TK_SUCCESS;
            // The data's own end code came before the last pixel: viewers
            // show such frames with the rest left as background, and so
            // does this reader.
            if (gif_->Error == D_GIF_ERR_EOF_TOO_SOON) return TK_SUCCESS;
            if (gif_->Error == D_GIF_ERR_READ_FAILED) {
                firstImageDataRead_ = true;
                return statusOfCutData();
            }
            if (gif_->Error == D_GIF_ERR_IMAGE_DEFECT) {
                // Whatever giflib read of the frame's data is behind it now.
                firstImageDataRead_ = true;
                return statusOfDataDefect();
            }
            return failure();
        }
        if (decoded == frame_.Height - 1) firstImageDataRead_ = true;
        const int32_t frameRow = frame_.Interlace ? interlacedRow(decoded, frame_.Height) : decoded;
        const int32_t y = frame_.Top + frameRow;
        if (frameRow < 0 || y < 0 || y >= canvasHeight_) continue;
        take(frameRow, line.data());
    }
    return TK_SUCCESS;
}

int GifReader::decodeRows(BitmapSink &sink, int32_t order) {
    uint32_t colourCount = 0;
    const std::vector<Rgb> colours = frameColours(&colourCount);

    // The visible columns of the frame.
    const int32_t firstColumn = std::max(0, -frame_.Left);
    const int32_t lastColumn = std::min(frame_.Width, canvasWidth_ - frame_.Left);
    if (firstColumn >= lastColumn) return decodeLines([](int32_t, const GifPixelType *) {});
    const bool rgbOrder = order == TK_ORDER_RGB;
    return decodeLines([&](int32_t frameRow, const GifPixelType *line) {
        uint8_t *out = sink.row(frame_.Top + frameRow);
        if (!hasTransparency()) {
            std::memcpy(out + frame_.Left + firstColumn, line + firstColumn,
                        size_t(lastColumn - firstColumn));
            return;
        }
        for (int32_t x = firstColumn; x < lastColumn; ++x) {
            const GifPixelType index = line[size_t(x)];
            if (int(index) == transparentIndex_) continue;  // stays transparent
            const Rgb &c = colours[index];
            uint8_t *p = out + size_t(frame_.Left + x) * 4;
            p[0] = rgbOrder ? c.red : c.blue;
            p[1] = c.green;
            p[2] = rgbOrder ? c.blue : c.red;
            p[3] = 255;
        }
    });
}

int GifReader::decodeReducedFrame(BitmapSink &sink, int32_t order, int32_t factor) {
    if (int status = checkDimensions(canvasWidth_, canvasHeight_, reducedDepth());
        status != TK_SUCCESS)
        return status;
    if (uint64_t(frame_.Width) * uint64_t(frame_.Height) > Limits::maxPixels)
        return TK_ERR_NO_MEMORY;
    const int32_t outWidth = reducedSide(canvasWidth_, factor);
    const int32_t outHeight = reducedSide(canvasHeight_, factor);
    const int32_t channels = reducedDepth() / 8;
    // One decoded line of the frame and one row of the screen in colour
    // beside giflib's code tables and the reduction's sums; an interlaced
    // frame's indices whole, with a mark for each line decoded.
    const uint64_t frameLines =
        frame_.Interlace ? uint64_t(frame_.Width + 1) * uint64_t(frame_.Height) : 0;
    const uint64_t working = kDecoderMemory + uint64_t(std::max(frame_.Width, 1)) + frameLines +
                             uint64_t(canvasWidth_) * uint64_t(channels) +
                             RowBoxReduction::workingBytes(canvasWidth_, channels, factor);
    int status = sink.checkPicture(outWidth, outHeight, reducedDepth());
    if (status == TK_SUCCESS) status = sink.setWorkingMemory(working);
    if (status == TK_SUCCESS)
        status = sink.allocate(outWidth, outHeight, reducedDepth(),
                               order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR);
    if (status != TK_SUCCESS) return status;
    return reduceRows(sink, order, factor);
}

int GifReader::reduceRows(BitmapSink &sink, int32_t order, int32_t factor) {
    uint32_t colourCount = 0;
    std::vector<Rgb> colours = frameColours(&colourCount);
    const bool clear = hasTransparency();
    const int32_t channels = reducedDepth() / 8;
    const bool rgbOrder = order == TK_ORDER_RGB;
    // The colour of screen pixels outside the frame: the background (as
    // the palette picture shows it), or clear.
    const Rgb fill =
        clear ? Rgb{0, 0, 0} : colours[indexForColour(colours, &colourCount, background())];
    std::vector<uint8_t> background(size_t(canvasWidth_) * size_t(channels), 0);
    if (!clear)
        for (int32_t x = 0; x < canvasWidth_; ++x) {
            uint8_t *p = &background[size_t(x) * 3];
            p[0] = rgbOrder ? fill.red : fill.blue;
            p[1] = fill.green;
            p[2] = rgbOrder ? fill.blue : fill.red;
        }
    std::vector<uint8_t> row(background.size());
    RowBoxReduction reduction(sink, canvasWidth_, canvasHeight_, channels, false, factor, clear);
    const int32_t firstColumn = std::max(0, -frame_.Left);
    const int32_t lastColumn = std::min(frame_.Width, canvasWidth_ - frame_.Left);
    int32_t next = 0;  // the next row of the screen the reduction takes
    const auto addFrameRow = [&](int32_t frameRow, const GifPixelType *line) {
        const int32_t y = frame_.Top + frameRow;
        for (; next < y; ++next) reduction.addRow(next, background.data());
        row = background;
        for (int32_t x = firstColumn; x < lastColumn; ++x) {
            const GifPixelType index = line[size_t(x)];
            if (clear && int(index) == transparentIndex_) continue;
            const Rgb &c = colours[index];
            uint8_t *p = &row[size_t(frame_.Left + x) * size_t(channels)];
            p[0] = rgbOrder ? c.red : c.blue;
            p[1] = c.green;
            p[2] = rgbOrder ? c.blue : c.red;
            if (clear) p[3] = 255;
        }
        reduction.addRow(next++, row.data());
    };
    int status;
    if (!frame_.Interlace) {
        status = decodeLines(addFrameRow);
    } else {
        // The lines come in passes: they are kept, and taken in order once
        // the passes are over. Lines the data does not reach show the
        // background.
        const size_t lineBytes = size_t(frame_.Width);
        std::vector<GifPixelType> lines(lineBytes * size_t(std::max(frame_.Height, 0)));
        std::vector<uint8_t> decoded(size_t(std::max(frame_.Height, 0)), 0);
        status = decodeLines([&](int32_t frameRow, const GifPixelType *line) {
            std::memcpy(&lines[size_t(frameRow) * lineBytes], line, lineBytes);
            decoded[size_t(frameRow)] = 1;
        });
        if (status == kDataCut) return status;
        for (int32_t frameRow = 0; frameRow < frame_.Height; ++frameRow)
            if (decoded[size_t(frameRow)])
                addFrameRow(frameRow, &lines[size_t(frameRow) * lineBytes]);
    }
    // A cut whose mended view is decoded again leaves the rest to it.
    if (status == kDataCut) return status;
    for (; next < canvasHeight_; ++next) reduction.addRow(next, background.data());
    return status;
}

// Files are told by the first bytes the registry knows them by.
constexpr auto sniff = &startsLikeGif;

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniff(source.prefix(6))) return TK_ERR_FILE_FORMAT;
    GifReader reader(source);
    if (int status = reader.open(); status != TK_SUCCESS) return status;
    if (int status = reader.readFirstImageDescriptor(); status != TK_SUCCESS) return status;
    reader.describe(request, info);
    if (request.countFrames) info->frameCount = reader.countFrames();
    return TK_SUCCESS;
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info || !sniff(source.prefix(6))) return TK_ERR_FILE_FORMAT;
    GifReader reader(source);
    if (int status = reader.open(); status != TK_SUCCESS) return status;
    if (int status = reader.readFirstImageDescriptor(); status != TK_SUCCESS) return status;
    reader.describe(request, info);
    // A load wanted much smaller than the screen reduces the screen's rows
    // by boxes as the frame's are decoded.
    const int32_t factor = boxReductionFactor(info->width, info->height, request);
    const bool reduced = factor > 1;
    int status = reduced ? reader.decodeReducedFrame(sink, request.order, factor)
                         : reader.decodeFirstFrame(sink, request.order);
    if (status == kDataCut) {
        // giflib drops a block it cannot read whole, so the rows in the
        // block the cut fell in are decoded again from the mended view.
        GifReader mended(source, reader.mendOfCut());
        status = mended.open();
        if (status == TK_SUCCESS) status = mended.readFirstImageDescriptor();
        if (status == TK_SUCCESS)
            status = reduced ? mended.reduceRows(sink, request.order, factor)
                             : mended.decodeRows(sink, request.order);
        return status;  // a cut file holds no frame after the first
    }
    if (status == TK_SUCCESS && request.countFrames) info->frameCount = reader.countFrames();
    return status;
}

}  // namespace

const Codec kGifCodec = {
    .format = TK_FMT_GIF,
    .readDepths = {8, 24, 32},  // 24: a reduced load of a picture without transparency
    .writeDepths = {1, 2, 4, 8},
    .readInfo = readInfo,
    .load = load,
    .save = gif::save,
    .loadFrames = gif::loadFrames,
    .saveFrames = gif::saveFrames,
};

}  // namespace tk
