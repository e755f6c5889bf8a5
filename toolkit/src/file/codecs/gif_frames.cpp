// GIF frame lists over giflib: every frame of the file with its rectangle,
// delay, disposal, transparent colour and user-input flag, as its graphic
// control extension gives them.
//
// Two passes over the file. The first walks the records without decoding
// any pixels and plans every frame against the frame-list limits; the
// second decodes the frames into the sink, each into the part of its
// rectangle that lies on the screen, transparent pixels left transparent.
// A file that goes wrong after its first frame has begun gives the frames
// up to there, the last one as far as its data went, as viewers show such
// files; rows of a frame below the screen are not decoded, and frames of
// which nothing is on the screen are skipped undecoded.
#include "file/codecs/gif_frames.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "file/codecs/frame_sink.h"
#include "file/codecs/gif_codec.h"
#include "file/codecs/gif_input.h"

namespace tk::gif {

namespace {

// A GIF frame of a few bytes may claim 65535 x 65535 pixels, which its data
// can really hold (a code stands for up to 4096 pixels). Decoding stops once
// this many pixels of all frames together have been decoded, whether they
// show or not, so that no file keeps the reader busy for long.
constexpr uint64_t kMaxDecodedPixels = uint64_t(1) << 31;

// What the graphic control extension before an image says about it.
struct Control {
    uint32_t delay = 0;  // milliseconds
    uint32_t disposal = TK_DISPOSE_NONE;
    bool userInput = false;
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

Control controlOf(const GraphicsControlBlock &block) {
    Control control;
    control.delay = uint32_t(std::max(block.DelayTime, 0)) * 10;
    if (block.DisposalMode == DISPOSE_BACKGROUND)
        control.disposal = TK_DISPOSE_BACKGROUND;
    else if (block.DisposalMode == DISPOSE_PREVIOUS)
        control.disposal = TK_DISPOSE_PREVIOUS;
    control.userInput = block.UserInputFlag;
    control.transparentIndex = block.TransparentColor;
    return control;
}

class FrameReader {
public:
    // `rgbOrder`: frames in red, green, blue order, else blue, green, red.
    explicit FrameReader(Source &source, bool rgbOrder = false, GifSourceInput::Mend mend = {})
        : input_{&source, 0, mend}, rgbOrder_(rgbOrder) {}

    int open() {
        int error = 0;
        gif_.reset(DGifOpen(&input_, readGifFromSource, &error));
        if (gif_) return TK_SUCCESS;
        return gifHeaderTruncated(input_) ? TK_ERR_INCOMPLETE : statusOfGifError(error);
    }

    // Moves to the next image, noting the control block before it. False at
    // the trailer or where the file goes wrong (*status then says how).
    bool nextImage(int *status) {
        control_ = Control{};
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) return fail(status);
            if (type == TERMINATE_RECORD_TYPE) {
                *status = TK_SUCCESS;
                return false;
            }
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (!readGifImageDescriptor(gif_.get())) return fail(status);
                *status = TK_SUCCESS;
                return true;
            }
            if (type == EXTENSION_RECORD_TYPE && !readExtension()) return fail(status);
        }
    }

    const GifImageDesc &image() const { return gif_->Image; }

    FrameProperties properties() const {
        const GifImageDesc &desc = image();
        FrameProperties properties;
        properties.left = desc.Left;
        properties.top = desc.Top;
        properties.width = desc.Width;
        properties.height = desc.Height;
        properties.delay = control_.delay;
        properties.disposal = control_.disposal;
        if (hasTransparency()) properties.flags |= TK_FRAME_TRANSPARENT;
        if (control_.userInput) properties.flags |= TK_FRAME_USER_INPUT;
        return properties;
    }

    // Where the image's data blocks start, once its descriptor is read.
    uint64_t dataStart() const { return input_.position; }

    // Whether the data ran out where the file's data was cut and its trailer
    // put after the cut (after decodeImage failed).
    bool dataCut() const {
        uint64_t size = 0;
        return gif_->Error == D_GIF_ERR_READ_FAILED && input_.source->size(&size) &&
               input_.position == size && gifEndsWithTrailer(input_);
    }

    // Reads past the image's data without decoding it.
    bool skipImageData() { return skipGifImageData(gif_.get()); }

    // Decodes the image's rows into the visible part of its frame. False when
    // the data went wrong or the decoding budget ran out; the rows decoded
    // stay.
    bool decodeImage(const FramePixels &pixels);

private:
    bool fail(int *status) const {
        *status = statusOfGifError(gif_->Error);
        return false;
    }

    bool readExtension() {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control;
            // A control block of the wrong length says nothing we can use.
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                control_ = controlOf(control);
        }
        while (block) {
            if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR) return false;
        }
        return true;
    }

    bool hasTransparency() const { return control_.transparentIndex != NO_TRANSPARENT_COLOR; }

    // The image's colours as the frame's 4-byte pixels: its own table, else
    // the global one, else a gray ramp; 256 entries, those past the table
    // black. The transparent index is a clear pixel.
    void loadColours() {
        const ColorMapObject *map = image().ColorMap ? image().ColorMap : gif_->SColorMap;
        const bool fromTable = map && map->Colors;
        const int count = fromTable ? std::clamp(map->ColorCount, 0, 256) : 256;
        for (int i = 0; i < 256; ++i) {
            uint8_t red = 0, green = 0, blue = 0;
            if (fromTable && i < count) {
                const GifColorType &c = map->Colors[i];
                red = c.Red, green = c.Green, blue = c.Blue;
            } else if (!fromTable) {
                red = green = blue = uint8_t(i);
            }
            uint8_t *pixel = colours_[size_t(i)];
            pixel[0] = rgbOrder_ ? red : blue;
            pixel[1] = green;
            pixel[2] = rgbOrder_ ? blue : red;
            pixel[3] = i == control_.transparentIndex ? 0 : 255;
        }
    }

    GifSourceInput input_;
    bool rgbOrder_;
    GifHandle gif_;
    Control control_;
    uint8_t colours_[256][4] = {};
    std::vector<GifPixelType> line_;
    uint64_t decodedPixels_ = 0;
};

bool FrameReader::decodeImage(const FramePixels &pixels) {
    const GifImageDesc &desc = image();
    if (pixels.empty() || desc.Width <= 0 || desc.Height <= 0) return skipImageData();
    loadColours();
    line_.assign(size_t(desc.Width), 0);
    const bool transparent = hasTransparency();
    // Rows come in display order unless the frame is interlaced; then the
    // last visible row may come early, and every row is read.
    const int32_t rowsToRead = desc.Interlace ? desc.Height : pixels.top + pixels.height;
    for (int32_t line = 0; line < rowsToRead; ++line) {
        decodedPixels_ += uint64_t(desc.Width);
        if (decodedPixels_ > kMaxDecodedPixels) return false;
        if (DGifGetLine(gif_.get(), line_.data(), desc.Width) == GIF_ERROR) return false;
        const int32_t y = desc.Interlace ? interlacedRow(line, desc.Height) : line;
        if (!pixels.containsRow(y)) continue;
        const GifPixelType *in = line_.data() + pixels.left;
        uint8_t *out = pixels.row(y);
        for (int32_t x = 0; x < pixels.width; ++x, out += 4) {
            const GifPixelType index = in[x];
            // A transparent pixel keeps what the frame holds there: clear.
            if (transparent && int(index) == control_.transparentIndex) continue;
            std::memcpy(out, colours_[index], 4);
        }
    }
    // The rows below the screen are not decoded; the rest of the data is
    // passed over.
    if (rowsToRead < desc.Height) {
        GifByteType *block = nullptr;
        do {
            if (DGifGetCodeNext(gif_.get(), &block) == GIF_ERROR) return false;
        } while (block);
    }
    return true;
}

// Plans every frame the file holds, up to the first record that goes wrong.
// The number planned, or a status when the file goes wrong before its first
// image or the frames pass the limits.
int planFrames(Source &source, FrameSink &sink, uint32_t *planned) {
    FrameReader reader(source);
    if (int status = reader.open(); status != TK_SUCCESS) return status;
    *planned = 0;
    int status = TK_SUCCESS;
    while (reader.nextImage(&status)) {
        const GifImageDesc &desc = reader.image();
        if (int limits = sink.planFrame(desc.Left, desc.Top, desc.Width, desc.Height);
            limits != TK_SUCCESS)
            return limits;
        ++*planned;
        if (!reader.skipImageData()) break;
    }
    if (*planned == 0) return status == TK_SUCCESS ? TK_ERR_FILE_CORRUPT : status;
    return TK_SUCCESS;
}

// giflib drops a data block it cannot read whole, so the rows of frame
// `index` in the block its cut fell in are decoded again into `pixels`, from
// the view of the file in which the frame's data ends at the cut.
void decodeCutFrame(Source &source, bool rgbOrder, uint32_t index, uint64_t dataStart,
                    const FramePixels &pixels) {
    GifSourceInput whole{};
    whole.source = &source;
    FrameReader mended(source, rgbOrder, mendOfCutData(whole, dataStart));
    if (mended.open() != TK_SUCCESS) return;
    int status = TK_SUCCESS;
    for (uint32_t i = 0; i < index; ++i)
        if (!mended.nextImage(&status) || !mended.skipImageData()) return;
    if (mended.nextImage(&status)) mended.decodeImage(pixels);
}

}  // namespace

int loadFrames(Source &source, FrameSink &sink, ImageInfo *info) {
    if (!info) return TK_ERR_INVALID_PARAM;
    DecodeRequest request;
    request.order = sink.order();
    if (int status = kGifCodec.readInfo(source, request, info); status != TK_SUCCESS) return status;
    if (int status = sink.setScreen(info->width, info->height); status != TK_SUCCESS) return status;
    uint32_t planned = 0;
    if (int status = planFrames(source, sink, &planned); status != TK_SUCCESS) return status;

    const bool rgbOrder = sink.order() == TK_ORDER_RGB;
    FrameReader reader(source, rgbOrder);
    if (int status = reader.open(); status != TK_SUCCESS) return status;
    int status = TK_SUCCESS;
    while (sink.frameCount() < planned && reader.nextImage(&status)) {
        FramePixels pixels;
        if (int made = sink.addFrame(reader.properties(), &pixels); made != TK_SUCCESS) return made;
        const uint64_t dataStart = reader.dataStart();
        if (!reader.decodeImage(pixels)) {
            if (reader.dataCut())
                decodeCutFrame(source, rgbOrder, sink.frameCount() - 1, dataStart, pixels);
            break;
        }
    }
    if (sink.frameCount() == 0) return status == TK_SUCCESS ? TK_ERR_FILE_CORRUPT : status;
    info->frameCount = int32_t(sink.frameCount());
    return TK_SUCCESS;
}

}  // namespace tk::gif
