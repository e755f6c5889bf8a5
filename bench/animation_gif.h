// The animated GIF the animation benchmarks play and load: frames of a
// moving pattern over the whole screen, written with giflib's own encoder
// (LZW compressed as any writer compresses).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchgif {

// Writes `frames` frames of width x height, each shown `delay` hundredths of
// a second; false when giflib fails.
inline bool writeAnimatedGif(const std::string &path, int width, int height, int frames,
                             int delay) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] =
            GifColorType{GifByteType(i), GifByteType((i * 7) & 0xFF), GifByteType(255 - i)};
    ColorMapObject *map = GifMakeMapObject(256, colours.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    EGifSetGifVersion(gif, true);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int f = 0; ok && f < frames; ++f) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = GifPixelType(((x + f * 8) / 16 + (y / 16) * 3) & 0xFF);
            ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
    }
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace benchgif
