// The animated WebP writer, over libwebp's animation encoder: every frame of
// a frame list laid onto a canvas as a player shows it (its place, blending
// and disposal), and each canvas handed to the encoder at the frame's time,
// which finds what changed and keeps the file small. The canvas keeps its
// alpha: what no frame covers stays transparent.
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "file/codecs/quality_factor.h"
#include "file/codecs/webp_writer.h"
#include "kernel/bitmap_store.h"

namespace tk::webp {

namespace {

// Lossy frames when the caller asks for the codec's default, as stills.
constexpr int32_t kDefaultQuality = 75;

struct EncoderDeleter {
    void operator()(WebPAnimEncoder *encoder) const { WebPAnimEncoderDelete(encoder); }
};

// A B, G, R, A canvas, top row first.
class Canvas {
public:
    bool make(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
        try {
            pixels_.assign(size_t(width) * size_t(height) * 4, 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    uint8_t *data() { return pixels_.data(); }
    int stride() const { return width_ * 4; }
    std::vector<uint8_t> &pixels() { return pixels_; }

    // The part of the frame's rectangle on the canvas.
    struct Area {
        int32_t left, top, right, bottom;
    };
    Area areaOf(const struct_TK_Bitmap &frame) const {
        return {std::clamp(frame.FrameLeft, 0, width_), std::clamp(frame.FrameTop, 0, height_),
                std::clamp(frame.FrameLeft + frame.Width, 0, width_),
                std::clamp(frame.FrameTop + frame.Height, 0, height_)};
    }

    // A blended frame shows the canvas through where it is not opaque;
    // another replaces what it covers.
    void lay(const struct_TK_Bitmap &frame, BitmapMemory *memory) {
        const Area area = areaOf(frame);
        const bool blend = (frame.FrameFlags & TK_FRAME_TRANSPARENT) != 0;
        for (int32_t y = area.top; y < area.bottom; ++y) {
            const uint8_t *in = displayRow(&frame, memory, y - frame.FrameTop) +
                                size_t(area.left - frame.FrameLeft) * 4;
            uint8_t *out = pixels_.data() + (size_t(y) * size_t(width_) + size_t(area.left)) * 4;
            for (int32_t x = area.left; x < area.right; ++x, in += 4, out += 4) {
                if (!blend || in[3] == 255 || out[3] == 0) {
                    std::memcpy(out, in, 4);
                    continue;
                }
                // Straight alpha over straight alpha.
                const uint32_t a = in[3], under = uint32_t(out[3]) * (255 - a) / 255;
                const uint32_t total = a + under;
                for (int c = 0; c < 3; ++c)
                    out[c] = total ? uint8_t((in[c] * a + out[c] * under + total / 2) / total) : 0;
                out[3] = uint8_t(total);
            }
        }
    }
    void clear(const Area &area) {
        for (int32_t y = area.top; y < area.bottom; ++y)
            std::memset(pixels_.data() + (size_t(y) * size_t(width_) + size_t(area.left)) * 4, 0,
                        size_t(area.right - area.left) * 4);
    }

private:
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

// Hands one canvas to the encoder at `timestamp` milliseconds.
bool addCanvas(WebPAnimEncoder *encoder, Canvas &canvas, int32_t width, int32_t height,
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

    Canvas canvas;
    std::vector<uint8_t> before;  // the canvas under a frame disposed to "previous"
    if (!canvas.make(width, height)) return TK_ERR_NO_MEMORY;
    int64_t timestamp = 0;
    for (const struct_TK_Bitmap &frame : frames) {
        MemoryRef memory = resolve(&frame);
        if (!memory || frame.BitsPerPixel != 32) return TK_ERR_INVALID_PARAM;
        if (frame.FrameDisposal == TK_DISPOSE_PREVIOUS) {
            try {
                before = canvas.pixels();
            } catch (const std::bad_alloc &) {
                return TK_ERR_NO_MEMORY;
            }
        }
        canvas.lay(frame, memory);
        if (timestamp > INT32_MAX ||
            !addCanvas(encoder.get(), canvas, width, height, int(timestamp), config))
            return TK_ERR_NO_MEMORY;
        timestamp += frame.FrameDelay;
        if (frame.FrameDisposal == TK_DISPOSE_BACKGROUND) canvas.clear(canvas.areaOf(frame));
        if (frame.FrameDisposal == TK_DISPOSE_PREVIOUS) canvas.pixels().swap(before);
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
