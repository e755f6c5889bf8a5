// WebP files for the reader's tests, made with libwebp's encoder and muxer:
// stills (lossy or lossless, with or without alpha) and animations whose
// canvas, background colour and frame places the test chooses.
#pragma once

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <vector>

namespace tktest {

using WebpBytes = std::vector<uint8_t>;

// A picture as B, G, R, A bytes, top row first.
struct Bgra {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

template <typename Pick>  // Pick(x, y) -> 0xAARRGGBB
Bgra makeBgra(int width, int height, Pick pick) {
    Bgra picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pick(x, y);
            picture.pixels.insert(picture.pixels.end(), {uint8_t(c), uint8_t(c >> 8),
                                                         uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return picture;
}

// Encodes a still; without `alpha` the fourth bytes are dropped first.
inline WebpBytes encodeWebp(const Bgra &picture, bool lossless, bool alpha, float quality = 90) {
    uint8_t *out = nullptr;
    size_t size = 0;
    if (alpha) {
        size = lossless ? WebPEncodeLosslessBGRA(picture.pixels.data(), picture.width,
                                                 picture.height, picture.width * 4, &out)
                        : WebPEncodeBGRA(picture.pixels.data(), picture.width, picture.height,
                                         picture.width * 4, quality, &out);
    } else {
        std::vector<uint8_t> bgr;
        for (size_t i = 0; i < picture.pixels.size(); i += 4)
            bgr.insert(bgr.end(), picture.pixels.begin() + long(i),
                       picture.pixels.begin() + long(i + 3));
        size = lossless ? WebPEncodeLosslessBGR(bgr.data(), picture.width, picture.height,
                                                picture.width * 3, &out)
                        : WebPEncodeBGR(bgr.data(), picture.width, picture.height,
                                        picture.width * 3, quality, &out);
    }
    WebpBytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

struct WebpFrame {
    WebpBytes still;        // an encoded still
    int left = 0, top = 0;  // even
    int duration = 100;     // milliseconds
    bool disposeToBackground = false;
    bool blend = false;  // blended over the canvas, else replacing it
};

// An animation of the given frames on a canvas; `background` is stored as
// the file keeps it: 0xAARRGGBB.
inline WebpBytes animateWebp(int width, int height, uint32_t background,
                             const std::vector<WebpFrame> &frames) {
    WebPMux *mux = WebPMuxNew();
    WebpBytes bytes;
    WebPMuxAnimParams params;
    params.bgcolor = background;
    params.loop_count = 0;
    bool ok = WebPMuxSetCanvasSize(mux, width, height) == WEBP_MUX_OK &&
              WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    for (const WebpFrame &frame : frames) {
        WebPMuxFrameInfo info = {};
        info.bitstream.bytes = frame.still.data();
        info.bitstream.size = frame.still.size();
        info.x_offset = frame.left;
        info.y_offset = frame.top;
        info.duration = frame.duration;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method =
            frame.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
    }
    WebPData assembled = {nullptr, 0};
    if (ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
        bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

}  // namespace tktest
