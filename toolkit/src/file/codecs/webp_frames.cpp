// WebP frame lists over libwebp's demuxer: every frame of an animation with
// its offset, duration, disposal and blending, each decoded straight into
// its frame; a still picture gives one frame.
//
// The demuxer reads every frame's header before any pixel is decoded, so the
// whole list is planned against the frame-list limits first. A frame blended
// over the canvas is marked transparent; one that is not replaces what it
// covers. A file that ends early gives the frames that are complete.
#include "file/codecs/webp_frames.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <vector>

#include "file/codecs/frame_sink.h"
#include "file/codecs/webp_codec.h"

namespace tk::webp {

namespace {

struct DemuxerDeleter {
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerHandle = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

// Walks the complete frames of the file in order.
class FrameWalk {
public:
    explicit FrameWalk(WebPDemuxer *demuxer) : demuxer_(demuxer) {}
    ~FrameWalk() { WebPDemuxReleaseIterator(&iterator_); }
    FrameWalk(const FrameWalk &) = delete;
    FrameWalk &operator=(const FrameWalk &) = delete;

    // The next complete frame, or false after the last one.
    bool next() {
        const bool found = started_ ? WebPDemuxNextFrame(&iterator_) != 0
                                    : WebPDemuxGetFrame(demuxer_, 1, &iterator_) != 0;
        started_ = true;
        return found && iterator_.complete && iterator_.width > 0 && iterator_.height > 0;
    }
    const WebPIterator &frame() const { return iterator_; }

private:
    WebPDemuxer *demuxer_;
    WebPIterator iterator_{};
    bool started_ = false;
};

FrameProperties propertiesOf(const WebPIterator &frame) {
    FrameProperties properties;
    properties.left = frame.x_offset;
    properties.top = frame.y_offset;
    properties.width = frame.width;
    properties.height = frame.height;
    properties.delay = frame.duration > 0 ? uint32_t(frame.duration) : 0;
    if (frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND)
        properties.disposal = TK_DISPOSE_BACKGROUND;
    if (frame.blend_method == WEBP_MUX_BLEND) properties.flags |= TK_FRAME_TRANSPARENT;
    return properties;
}

int decodeInto(const WebPIterator &frame, const FramePixels &pixels, bool rgbOrder) {
    // The demuxer keeps every frame inside the canvas, so the whole frame is
    // visible.
    if (pixels.left != 0 || pixels.top != 0 || pixels.width != frame.width ||
        pixels.height != frame.height)
        return TK_ERR_FILE_CORRUPT;
    const size_t span = pixels.stride * size_t(pixels.height - 1) + size_t(pixels.width) * 4;
    const uint8_t *decoded = rgbOrder
                                 ? WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size,
                                                      pixels.origin, span, int(pixels.stride))
                                 : WebPDecodeBGRAInto(frame.fragment.bytes, frame.fragment.size,
                                                      pixels.origin, span, int(pixels.stride));
    return decoded ? TK_SUCCESS : TK_ERR_FILE_CORRUPT;
}

}  // namespace

int loadFrames(Source &source, FrameSink &sink, ImageInfo *info) {
    if (!info) return TK_ERR_INVALID_PARAM;
    DecodeRequest request;
    request.order = sink.order();
    if (int status = kWebpCodec.readInfo(source, request, info); status != TK_SUCCESS)
        return status;

    std::vector<uint8_t> file;
    if (int status = readRiff(source, &file); status != TK_SUCCESS) return status;
    WebPData data{file.data(), file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    DemuxerHandle demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer || state < WEBP_DEMUX_PARSED_HEADER)
        return state == WEBP_DEMUX_PARSING_HEADER ? TK_ERR_INCOMPLETE : TK_ERR_FILE_CORRUPT;
    const uint32_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) return TK_ERR_FILE_CORRUPT;
    if (int status = sink.setScreen(int32_t(width), int32_t(height)); status != TK_SUCCESS)
        return status;

    uint32_t planned = 0;
    {
        FrameWalk walk(demuxer.get());
        while (walk.next()) {
            const WebPIterator &frame = walk.frame();
            if (int status =
                    sink.planFrame(frame.x_offset, frame.y_offset, frame.width, frame.height);
                status != TK_SUCCESS)
                return status;
            ++planned;
        }
    }
    if (planned == 0) return state == WEBP_DEMUX_DONE ? TK_ERR_FILE_CORRUPT : TK_ERR_INCOMPLETE;

    const bool rgbOrder = sink.order() == TK_ORDER_RGB;
    FrameWalk walk(demuxer.get());
    while (sink.frameCount() < planned && walk.next()) {
        const WebPIterator &frame = walk.frame();
        const uint64_t working = frameWorkingMemory(
            ByteSpan{frame.fragment.bytes, frame.fragment.size}, frame.width, frame.height);
        if (int status = sink.setWorkingMemory(working); status != TK_SUCCESS) return status;
        FramePixels pixels;
        if (int status = sink.addFrame(propertiesOf(frame), &pixels); status != TK_SUCCESS)
            return status;
        if (int status = decodeInto(walk.frame(), pixels, rgbOrder); status != TK_SUCCESS) {
            // The first frame must decode; a later one that does not ends the
            // list before it.
            if (sink.frameCount() == 1) return status;
            sink.dropLastFrame();
            break;
        }
    }
    info->frameCount = int32_t(sink.frameCount());
    return TK_SUCCESS;
}

}  // namespace tk::webp
