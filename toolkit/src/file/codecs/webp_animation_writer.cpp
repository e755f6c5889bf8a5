// The animated WebP writer, over libwebp's animation encoder: every frame of
// a frame list laid onto a canvas as a player shows it (frame_canvas.h), and
// each canvas handed to the encoder at the frame's time, which finds what
// changed and keeps the file small.
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <new>
#include <vector>

#include "file/codecs/frame_canvas.h"
#include "file/codecs/quality_factor.h"
#include "file/codecs/webp_writer.h"

namespace tk::webp {

namespace {

// Lossy frames when the caller asks for the codec's default, as stills.
constexpr int32_t kDefaultQuality = 75;

struct EncoderDeleter {
    void operator()(WebPAnimEncoder *encoder) const { WebPAnimEncoderDelete(encoder); }
};

// Hands one canvas to the encoder at `timestamp` milliseconds.
bool addCanvas(WebPAnimEncoder *encoder, FrameCanvas &canvas, int32_t width, int32_t height,
               int timestamp, const WebPConfig &config) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    bool added = WebPPictureImportBGRA(&picture, canvas.data(), canvas.stride()) &&
                 WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    return added;
}

}  // namespace

int saveFrames(std::span<const struct_TK_Bitmap> frames, int32_t qualityFactor,
               const PictureMetadata *metadata, std::vector<uint8_t> &out) {
    if (frames.empty()) return TK_ERR_INVALID_PARAM;
    const int32_t width = frames[0].Width, height = frames[0].Height;
    if (width <= 0 || height <= 0) return TK_ERR_INVALID_PARAM;
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) return TK_ERR_NO_MEMORY;
    int32_t quality = 0;
    if (!qualityPercent(qualityFactor, kDefaultQuality, &quality)) return TK_ERR_INVALID_PARAM;

    WebPConfig config;
    if (!WebPConfigInit(&config)) return TK_FAILURE;
    if (qualityFactor != 0 && qualityFactor <= kBestQualityFactor) {
        config.lossless = 1;
        config.exact = 1;
    } else {
        config.quality = float(quality);
    }
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return TK_FAILURE;
    options.anim_params.loop_count = 0;  // for ever
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(width, height, &options));
    if (!encoder) return TK_ERR_NO_MEMORY;

    FrameCanvas canvas;
    if (!canvas.make(width, height)) return TK_ERR_NO_MEMORY;
    int64_t timestamp = 0;
    for (const struct_TK_Bitmap &frame : frames) {
        if (int status = canvas.lay(frame); status != TK_SUCCESS) return status;
        if (timestamp > INT32_MAX ||
            !addCanvas(encoder.get(), canvas, width, height, int(timestamp), config))
            return TK_ERR_NO_MEMORY;
        // The encoder takes each frame's time as it comes; a frame of no
        // delay (common in GIF files) is given the least it can hold.
        timestamp += std::max<uint32_t>(frame.FrameDelay, 1);
        canvas.dispose(frame);
    }
    // The last frame's delay ends at the final timestamp.
    if (timestamp > INT32_MAX ||
        !WebPAnimEncoderAdd(encoder.get(), nullptr, int(timestamp), nullptr))
        return TK_ERR_NO_MEMORY;
    WebPData assembled;
    WebPDataInit(&assembled);
    if (!WebPAnimEncoderAssemble(encoder.get(), &assembled)) return TK_ERR_NO_MEMORY;
    int status = TK_SUCCESS;
    try {
        out.assign(assembled.bytes, assembled.bytes + assembled.size);
    } catch (const std::bad_alloc &) {
        status = TK_ERR_NO_MEMORY;
    }
    WebPDataClear(&assembled);
    if (status == TK_SUCCESS) status = addMetadata(metadata, out);
    if (status != TK_SUCCESS) out.clear();
    return status;
}

}  // namespace tk::webp
