// The GIF writer, over giflib: one picture with a global colour table of the
// depth asked for, the whole canvas, not interlaced.
#include "file/codecs/gif_writer.h"

#include <gif_lib.h>

#include <memory>
#include <new>

#include "kernel/pixel_rows.h"

namespace tk {
extern const Codec kGifCodec;
}

namespace tk::gif {

namespace {

int appendBytes(GifFileType *gif, const GifByteType *bytes, int length) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    try {
        out->insert(out->end(), bytes, bytes + length);
    } catch (const std::bad_alloc &) {
        return 0;  // giflib takes a short write as a write error
    }
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// giflib frees the file's state when it is closed, whatever happened.
class GifEncoder {
public:
    ~GifEncoder() {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }
    bool open(std::vector<uint8_t> &out) {
        int error = 0;
        gif_ = EGifOpen(&out, appendBytes, &error);
        return gif_ != nullptr;
    }
    GifFileType *get() const { return gif_; }
    // Writes the trailer; true when everything reached the output.
    bool close() {
        int error = 0;
        const int code = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        return code == GIF_OK;
    }

private:
    GifFileType *gif_ = nullptr;
};

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t /*qualityFactor*/,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
    if (!kGifCodec.writeDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt || !source.palette || bitmap->Width <= 0 || bitmap->Height <= 0)
        return TK_ERR_INVALID_PARAM;
    // Rows hold indices at the depth asked for, or 8-bit ones for 2 bits.
    const int32_t storedBits = bitsPerPixel == 2 ? 8 : bitsPerPixel;
    if (bitmap->BitsPerPixel != storedBits) return TK_ERR_INVALID_PARAM;
    const int32_t width = bitmap->Width, height = bitmap->Height;

    const int colors = 1 << bitsPerPixel;
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(colors, nullptr));
    std::vector<GifPixelType> line;
    try {
        line.resize(size_t(width));
        out.clear();
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    if (!map) return TK_ERR_NO_MEMORY;
    const uint32_t used = bitmap->ColorsUsed < uint32_t(colors) ? bitmap->ColorsUsed : colors;
    for (int i = 0; i < colors; ++i) {
        const RGBQUAD c = uint32_t(i) < used ? source.palette[i] : RGBQUAD{0, 0, 0, 0};
        map->Colors[i] = GifColorType{c.rgbRed, c.rgbGreen, c.rgbBlue};
    }

    GifEncoder encoder;
    if (!encoder.open(out)) return TK_ERR_NO_MEMORY;
    GifFileType *gif = encoder.get();
    bool written = EGifPutScreenDesc(gif, width, height, bitsPerPixel, 0, map.get()) == GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    const uint32_t largest = uint32_t(colors - 1);
    for (int32_t y = 0; y < height && written; ++y) {
        const uint8_t *row = source.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t index = indexAt(row, x, storedBits);
            line[size_t(x)] = GifPixelType(index > largest ? largest : index);
        }
        written = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    written = encoder.close() && written;
    if (!written) {
        out.clear();
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace tk::gif
